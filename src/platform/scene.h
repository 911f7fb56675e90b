#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/math.h"

namespace plat {

class SceneObject;
using ObjectRef = std::shared_ptr<SceneObject>;

enum class Layer { World, UI };

struct Sprite {
    std::string texture;
    Color color;
    bool visible = true;
};

struct Text {
    std::string text;
    float fontSize = 24;
    Color color{0, 0, 0, 1};
    int alignment = 0; // 0 centre, -1 left, 1 right
};

struct Image {
    std::string texture;
    Color color;
    bool raycastTarget = true; // false: a press passes through to what lies below
};

struct Button {
    bool interactable = true;
    std::function<void()> onClick;
    // What a press does: nothing while not interactable.
    void click() { if (interactable && onClick) onClick(); }
};

struct Toggle {
    bool isOn = false;
    bool interactable = true;
    std::function<void(bool)> onValueChanged;
    // Sets the state, firing the change action only when it changes.
    void set(bool on) {
        if (on == isOn) return;
        isOn = on;
        if (onValueChanged) onValueChanged(on);
    }
};

struct InputField {
    std::string text;
    bool isPassword = false;
    std::string placeholder;
    std::function<void(const std::string&)> onValueChanged;
    void setText(const std::string& t) {
        text = t;
        if (onValueChanged) onValueChanged(t);
    }
};

// A dialog's keys, on the object that is shown while the dialog is: Esc
// does `close` (its X, CLOSE or back), Return `main` (its main button),
// when set. The front-most shown dialog takes them.
struct DialogKeys {
    std::function<void()> close;
    std::function<void()> main;
};

// The area the pointer ray hits, centred on the object, in local units
// (multiplied by the object's world scale).
struct HitArea {
    float width = 1, height = 1;
};

// Game-side component attached to an object (e.g. a card's gesture handler).
class Behaviour {
public:
    virtual ~Behaviour() = default;
    SceneObject* owner = nullptr;
};

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    explicit SceneObject(std::string n, Layer l = Layer::World) : layer(l), name(std::move(n)) {}

    // (What the pointer hit test reads comes first, close together.)
    Layer layer;
    bool active = true;
private:
    bool destroyed_ = false;
public:
    Vec3 position;              // local, relative to the parent
    Vec3 scale{1, 1, 1};
    std::optional<HitArea> hitArea;
private:
    SceneObject* parent_ = nullptr;
    std::vector<ObjectRef> children_;
public:
    Vec3 rotation;              // Euler degrees
    std::string name;
    Vec2 size{0, 0};            // rectangle size of interface objects (canvas units)
    int sortOrder = 0;          // draw order among interface siblings
    // A dialog: while it is shown, presses anywhere on what is drawn under
    // it are refused, also outside its own rectangle (a taller window shows
    // the screen beside a full-screen panel).
    bool modal = false;
    // A press on this area goes on to the table below the interface, also
    // inside a dialog: a list the GUI pass draws and the table's drag scrolls.
    bool passThrough = false;

    std::optional<Sprite> sprite;
    std::optional<Text> text;
    std::optional<Image> image;
    std::optional<Button> button;
    std::optional<Toggle> toggle;
    std::optional<InputField> inputField;
    std::optional<DialogKeys> dialogKeys;

    SceneObject* parent() const { return parent_; }
    const std::vector<ObjectRef>& children() const { return children_; }
    bool destroyed() const { return destroyed_; }

    bool activeInHierarchy() const;
    void setActive(bool a) { active = a; }
    Vec3 worldPosition() const;
    void setWorldPosition(Vec3 p);
    Vec3 worldScale() const;

    // Child by path relative to this object ("Panel/OK").
    SceneObject* find(const std::string& path) const;
    // Depth-first search of the subtree for a name.
    SceneObject* findDeep(const std::string& name) const;
    std::string path() const;

    template <class T, class... Args>
    T* addBehaviour(Args&&... args) {
        auto b = std::make_unique<T>(std::forward<Args>(args)...);
        b->owner = this;
        T* raw = b.get();
        behaviours_.push_back(std::move(b));
        return raw;
    }
    template <class T>
    T* getBehaviour() const {
        for (auto& b : behaviours_)
            if (auto p = dynamic_cast<T*>(b.get())) return p;
        return nullptr;
    }
    template <class T>
    void destroyBehaviour() {
        for (auto it = behaviours_.begin(); it != behaviours_.end(); ++it)
            if (dynamic_cast<T*>(it->get())) { behaviours_.erase(it); return; }
    }

private:
    friend class Scene;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
};

// Presses a button as a click on it does: nothing while it, or a parent, is
// hidden or it is not interactable.
void pressButton(SceneObject* button);
// Keys that press a dialog's own buttons (either may be none).
DialogKeys buttonKeys(SceneObject* close, SceneObject* main = nullptr);

struct RayHit {
    SceneObject* object = nullptr;
    float distance = 0;
    Vec3 point;
};

class Scene {
public:
    ObjectRef create(const std::string& name, SceneObject* parent = nullptr, Layer layer = Layer::World);
    void setParent(SceneObject* obj, SceneObject* parent);
    void destroy(SceneObject* obj);

    // "Root/Child/Grandchild"; the first root whose name matches starts it.
    SceneObject* find(const std::string& path) const;
    const std::vector<ObjectRef>& roots() const { return roots_; }
    ObjectRef refOf(SceneObject* obj) const;

    // Every active object with a hit area crossed by the ray within maxDistance,
    // front to back (nearest first).
    std::vector<RayHit> raycastAll(const Ray& ray, float maxDistance) const;
    // The same into a caller's buffer (no allocation once it has grown).
    void raycastAll(const Ray& ray, float maxDistance, std::vector<RayHit>& hits) const;

    // Visit the active tree depth first.
    void forEach(const std::function<void(SceneObject&)>& fn, bool activeOnly = true) const;
    // The same walk over the active tree for a reader that creates and
    // destroys nothing (the window's drawing, each frame): nothing copied.
    template <class F> void visitActive(F&& fn) const {
        for (const ObjectRef& r : roots_) visitActive(*r, fn);
    }
    // Active interface objects in drawing order (sorted by sortOrder among
    // siblings, later ones on top).
    void forEachInterfaceInDrawOrder(const std::function<void(SceneObject&)>& fn) const;
    // The dialog drawn in front of all others that has keys, or none.
    SceneObject* frontDialog() const;
    // The input field after (or before) `from` among the front dialog's
    // fields in drawing order, wrapping round; its first (or last) one when
    // `from` is not one of them; none when it has no field.
    SceneObject* nextField(SceneObject* from, bool forward = true) const;

private:
    template <class F> static void visitActive(const SceneObject& o, F& fn) {
        if (o.destroyed_ || !o.active) return;
        fn(o);
        for (const ObjectRef& c : o.children_) visitActive(*c, fn);
    }

    std::vector<ObjectRef> roots_;
};

} // namespace plat
