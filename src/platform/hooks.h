#pragma once
// A hook is a call from a subsystem to the layers above it, set by the
// program's assembly. Each class keeps its hooks in a HookSet, so the
// assembly can be checked for hooks it left unset.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class HookSet {
public:
    struct Entry {
        const char* name;
        const void* hook;
        bool (*isSet)(const void*);
        // How many times it was given a function (unsetting not counted).
        int (*timesSet)(const void*);
    };
    HookSet() = default;
    // The entries point into the owner: it is neither copied nor moved.
    HookSet(const HookSet&) = delete;
    HookSet& operator=(const HookSet&) = delete;

    void add(Entry e) { entries_.push_back(e); }
    // The names of the hooks nothing has set.
    std::vector<std::string> unset() const {
        std::vector<std::string> out;
        for (const Entry& e : entries_)
            if (!e.isSet(e.hook)) out.emplace_back(e.name);
        return out;
    }
    // The names of the hooks given a function more than once: each is set
    // in one place, and a second setter silently replaces the first.
    std::vector<std::string> setTwice() const {
        std::vector<std::string> out;
        for (const Entry& e : entries_)
            if (e.timesSet(e.hook) > 1) out.emplace_back(e.name);
        return out;
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// A std::function that enters itself in its owner's HookSet. A hook kept to
// chain to is copied out as a plain function (function()).
template <class Sig>
class Hook : public std::function<Sig> {
    using Base = std::function<Sig>;

public:
    Hook(HookSet& set, const char* name, Base initial = nullptr) : Base(std::move(initial)), timesSet_(*this ? 1 : 0) {
        set.add({name, this, [](const void* h) { return static_cast<bool>(*static_cast<const Hook*>(h)); },
                 [](const void* h) { return static_cast<const Hook*>(h)->timesSet_; }});
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook& o) {
        Base::operator=(static_cast<const Base&>(o));
        counted();
        return *this;
    }
    Hook& operator=(std::nullptr_t) {
        Base::operator=(nullptr);
        return *this;
    }
    template <class F>
    Hook& operator=(F&& f) {
        Base::operator=(std::forward<F>(f));
        counted();
        return *this;
    }
    // The plain function it holds, to keep and chain to.
    const Base& function() const { return *this; }

private:
    void counted() {
        if (*this) ++timesSet_;
    }
    int timesSet_ = 0;
};

// What one owner set on other objects' hooks (or pointers), put back to
// unset when it goes: a call the other side makes later finds an empty hook
// instead of a destroyed owner. The other objects outlive the owner; as its
// last member it disconnects before the rest of the owner is taken down.
class Connections {
public:
    Connections() = default;
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    ~Connections() { disconnect(); }

    // slot = value now, slot = nullptr at disconnect.
    template <class Slot, class Value>
    void set(Slot& slot, Value&& value) {
        slot = std::forward<Value>(value);
        resets_.push_back([&slot] { slot = nullptr; });
    }
    // Every slot set so far back to unset, the latest first.
    void disconnect() {
        for (auto it = resets_.rbegin(); it != resets_.rend(); ++it) (*it)();
        resets_.clear();
    }

private:
    std::vector<std::function<void()>> resets_;
};

} // namespace plat
