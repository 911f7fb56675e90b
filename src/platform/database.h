#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.h"

namespace plat {

// The hosted realtime database: a tree of text values addressed by
// "/"-separated paths ("player_progress/<uid>"). One-time reads and writes
// complete as tasks on the service's worker thread; child events are
// delivered on the main thread through the frame loop. Who may read or write
// a record is checked by the service (a signed-in user only their own).

enum DatabaseErrorCode : int {
    DatabaseErrorNone = 0,
    DatabaseErrorUnavailable = 1,      // the service could not be reached
    DatabaseErrorPermissionDenied = 2, // the caller may not read or write there
    DatabaseErrorInvalidPath = 3,
    DatabaseErrorWriteFailed = 4,
    DatabaseErrorInvalidValue = 5,     // text too long, not UTF-8, or with NUL
};

// What a node held when it was read or changed.
class DataSnapshot {
public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, std::optional<std::string> value, std::vector<DataSnapshot> children = {})
        : key_(std::move(key)), value_(std::move(value)), children_(std::move(children)) {}

    // The last path segment ("value" for "player_gems_timestamp_key2/u/value").
    const std::string& key() const { return key_; }
    // A node exists when it holds a value or has children.
    bool exists() const { return value_.has_value() || !children_.empty(); }
    bool hasValue() const { return value_.has_value(); }
    // The node's own text ("" when it has none).
    std::string value() const { return value_ ? *value_ : std::string(); }
    const std::vector<DataSnapshot>& children() const { return children_; }
    std::optional<DataSnapshot> child(const std::string& key) const {
        for (const auto& c : children_)
            if (c.key_ == key) return c;
        return std::nullopt;
    }

private:
    std::string key_;
    std::optional<std::string> value_;
    std::vector<DataSnapshot> children_;
};

enum class ChildEventType { Added, Changed, Removed };

// A child event of a subscribed node; an event may carry an error instead.
struct ChildEvent {
    ChildEventType type = ChildEventType::Added;
    DataSnapshot snapshot; // the child that was added, changed or removed
    DatabaseErrorCode error = DatabaseErrorNone;
    std::string errorMessage;
};

class Database {
public:
    virtual ~Database() = default;

    virtual Task<DataSnapshot> getValue(const std::string& path) = 0;
    virtual Task<void> setValue(const std::string& path, const std::string& text) = 0;
    // Writes the service's clock, milliseconds since 1970 as decimal text.
    virtual Task<void> setServerTimestamp(const std::string& path) = 0;

    // Child events of the node at path, on the main thread. Returns a
    // subscription number for unsubscribe.
    virtual int subscribeChildren(const std::string& path, std::function<void(const ChildEvent&)> handler) = 0;
    virtual void unsubscribe(int subscription) = 0;

    // The identifier of this device (a GUID in its 36-character text form),
    // under which a process may keep its "daily_challenge_timestamp" record
    // also while nobody is signed in.
    virtual void setDeviceId(const std::string& deviceId) { (void)deviceId; }
};

// A reference by path, as callers hold one ("the database's root", "its
// child player_progress").
class DatabaseReference {
public:
    DatabaseReference() = default;
    DatabaseReference(Database* db, std::string path) : db_(db), path_(std::move(path)) {}

    bool valid() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    Database* database() const { return db_; }
    DatabaseReference Child(const std::string& key) const {
        return DatabaseReference(db_, path_.empty() ? key : path_ + "/" + key);
    }
    Task<DataSnapshot> GetValueAsync() const { return db_->getValue(path_); }
    Task<void> SetValueAsync(const std::string& text) const { return db_->setValue(path_, text); }
    Task<void> SetServerTimestampAsync() const { return db_->setServerTimestamp(path_); }

private:
    Database* db_ = nullptr;
    std::string path_;
};

} // namespace plat
