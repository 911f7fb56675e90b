/*
 * Keeps a tree of scene objects and answers questions about it: world transforms, lookup by path,
 * pointer hits, drawing order and dialog navigation. The scene's root list and each object's child
 * list hold shared pointers, while the link upwards is a plain pointer, so create, setParent and
 * destroy have to keep both directions in step. World values are worked out on demand along the
 * parent links and are not cached. The hit test and the drawing-order walk skip an inactive or
 * destroyed object together with its whole subtree.
 */
#include "platform/scene.h"

#include <algorithm>

namespace plat {

bool SceneObject::activeInHierarchy() const {
    // One inactive or destroyed ancestor hides the object, whatever its own flag says.
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active || o->destroyed_) return false;
    return true;
}

Vec3 SceneObject::worldScale() const {
    Vec3 s = scale;
    // Scales multiply per axis up the chain: 2 under a parent of 3 gives 6. Rotation plays no part
    // here or in worldPosition().
    for (const SceneObject* p = parent_; p; p = p->parent_) s = {s.x * p->scale.x, s.y * p->scale.y, s.z * p->scale.z};
    return s;
}

Vec3 SceneObject::worldPosition() const {
    if (!parent_) return position;
    Vec3 ps = parent_->worldScale();
    Vec3 pp = parent_->worldPosition();
    // The offset is stretched by the parent's world scale, not the object's own: local x 10 under
    // a parent at x 100 with scale 2 lands at 120.
    return {pp.x + position.x * ps.x, pp.y + position.y * ps.y, pp.z + position.z * ps.z};
}

void SceneObject::setWorldPosition(Vec3 p) {
    if (!parent_) { position = p; return; }
    Vec3 ps = parent_->worldScale();
    Vec3 pp = parent_->worldPosition();
    // An axis the parent scales to zero cannot be inverted, so its local coordinate becomes 0
    // instead of infinity or NaN.
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    position = {div(p.x - pp.x, ps.x), div(p.y - pp.y, ps.y), div(p.z - pp.z, ps.z)};
}

SceneObject* SceneObject::find(const std::string& path) const {
    const SceneObject* cur = this;
    size_t start = 0;
    // With <= an empty last part is still looked up, so "A/" asks for a child of A with an empty
    // name and does not return A.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const SceneObject* next = nullptr;
        // The first child of that name is final: a path that fails below it is not retried in a
        // sibling of the same name.
        for (auto& c : cur->children_)
            if (c->name == part) { next = c.get(); break; }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::findDeep(const std::string& n) const {
    for (auto& c : children_) {
        // A child is tested before its own subtree, and that subtree before the next sibling. The
        // object the search starts from is not tested.
        if (c->name == n) return c.get();
        if (auto f = c->findDeep(n)) return f;
    }
    return nullptr;
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name : name;
}

ObjectRef Scene::create(const std::string& name, SceneObject* parent, Layer layer) {
    // A child takes its parent's layer; the layer argument counts only for a root.
    auto obj = std::make_shared<SceneObject>(name, parent ? parent->layer : layer);
    if (parent) {
        obj->parent_ = parent;
        parent->children_.push_back(obj);
    } else {
        roots_.push_back(obj);
    }
    return obj;
}

void Scene::setParent(SceneObject* obj, SceneObject* parent) {
    // This reference keeps the object alive between leaving the old list and joining the new one.
    ObjectRef ref = refOf(obj);
    if (!ref) return;
    auto& from = obj->parent_ ? obj->parent_->children_ : roots_;
    from.erase(std::remove(from.begin(), from.end(), ref), from.end());
    // Local position, scale and layer stay as they were, so the object shifts in the world when
    // the new parent's transform differs.
    obj->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(ref);
}

void Scene::destroy(SceneObject* obj) {
    if (!obj || obj->destroyed_) return;
    std::function<void(SceneObject*)> mark = [&](SceneObject* o) {
        // The whole subtree is flagged and loses its behaviours at once, even where a reference
        // held elsewhere keeps an object alive.
        o->destroyed_ = true;
        o->behaviours_.clear();
        for (auto& c : o->children_) mark(c.get());
    };
    ObjectRef keep = refOf(obj); // keep alive until unlinked
    mark(obj);
    auto& from = obj->parent_ ? obj->parent_->children_ : roots_;
    // Only the top object is unlinked; its descendants stay attached to it and lose that owner
    // when it goes.
    from.erase(std::remove_if(from.begin(), from.end(), [&](const ObjectRef& r) { return r.get() == obj; }), from.end());
    obj->parent_ = nullptr;
}

SceneObject* Scene::find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name != head || r->destroyed_) continue;
        if (slash == std::string::npos) return r.get();
        // A miss below this root does not end the search: a later root of the same name gets its
        // turn.
        if (auto f = r->find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

ObjectRef Scene::refOf(SceneObject* obj) const {
    if (!obj) return nullptr;
    try {
        // Throws when no shared_ptr owns the object, for example one on the stack; callers then
        // get null.
        return obj->shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        return nullptr;
    }
}

std::vector<RayHit> Scene::raycastAll(const Ray& ray, float maxDistance) const {
    std::vector<RayHit> hits;
    raycastAll(ray, maxDistance, hits);
    return hits;
}

void Scene::raycastAll(const Ray& ray, float maxDistance, std::vector<RayHit>& hits) const {
    hits.clear();
    // Orthographic rays run along +z: a hit is a point inside the rectangle
    // at the object's depth, in front of the far end of the ray. p is the
    // object's world position.
    // The depth is checked first, inline: most objects lie behind the ray's
    // origin or beyond its end.
    auto inRange = [&](float z) {
        float d = z - ray.origin.z;
        // Both ends count: from origin z -10 with maxDistance 100, depths -10 to 90 pass.
        return !(d < 0 || d > maxDistance);
    };
    auto test = [&](const SceneObject& o, Vec3 p) {
        float d = p.z - ray.origin.z;
        Vec3 s = o.worldScale();
        // Half extents in world units. The absolute value lets an object mirrored by a negative
        // scale still be hit.
        float hw = std::abs(o.hitArea->width * s.x) / 2, hh = std::abs(o.hitArea->height * s.y) / 2;
        Vec3 at = ray.origin + ray.direction * d;
        if (std::abs(at.x - p.x) <= hw && std::abs(at.y - p.y) <= hh)
            hits.push_back({const_cast<SceneObject*>(&o), d, at});
    };
    // This runs for every pointer sample: depth first over the active tree
    // in the order forEach visits it, without recursion. Below a root an
    // explicit stack carries each object's parent world position, worked
    // out once on the way down with the arithmetic of worldPosition().
    struct Entry {
        const SceneObject* object;
        Vec3 parentPosition;
    };
    // Kept between calls so its grown capacity is reused, and one per thread so that concurrent
    // const calls do not share it.
    thread_local std::vector<Entry> stack;
    for (const ObjectRef& root : roots_) {
        const SceneObject& r = *root;
        if (r.destroyed_ || !r.active) continue;
        if (r.hitArea && r.layer == Layer::World && inRange(r.position.z)) test(r, r.position);
        if (r.children_.empty()) continue;
        stack.clear();
        // Pushed in reverse so the first child is popped first, which gives the order of forEach.
        for (auto it = r.children_.rbegin(); it != r.children_.rend(); ++it) stack.push_back({it->get(), r.position});
        while (!stack.empty()) {
            const Entry e = stack.back();
            stack.pop_back();
            const SceneObject& o = *e.object;
            if (o.destroyed_ || !o.active) continue;
            bool wanted = o.hitArea && o.layer == Layer::World;
            // A leaf that cannot be hit is dropped before the cost of worldScale(), which climbs
            // to the root.
            if (!wanted && o.children_.empty()) continue;
            Vec3 ps = o.parent_->worldScale();
            Vec3 p{e.parentPosition.x + o.position.x * ps.x, e.parentPosition.y + o.position.y * ps.y,
                   e.parentPosition.z + o.position.z * ps.z};
            // Children are pushed whether or not this object is in range, since they may lie at
            // another depth.
            for (auto it = o.children_.rbegin(); it != o.children_.rend(); ++it) stack.push_back({it->get(), p});
            if (wanted && inRange(p.z)) test(o, p);
        }
    }
    if (hits.size() > 1)
        std::stable_sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
}

void Scene::forEach(const std::function<void(SceneObject&)>& fn, bool activeOnly) const {
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (o.destroyed_ || (activeOnly && !o.active)) return;
        fn(o);
        // The loop starts after fn has run, so children that fn adds to o are visited too.
        for (auto& c : o.children_) walk(*c);
    };
    // Copy: callbacks may create objects.
    auto roots = roots_;
    for (auto& r : roots) walk(*r);
}

void pressButton(SceneObject* button) {
    if (button && button->button && button->activeInHierarchy()) button->button->click();
}

DialogKeys buttonKeys(SceneObject* close, SceneObject* main) {
    DialogKeys k;
    // The press looks up the button's state when the key is used, not now. A plain pointer is
    // captured, so the button must outlive the returned keys.
    if (close) k.close = [close] { pressButton(close); };
    if (main) k.main = [main] { pressButton(main); };
    return k;
}

void Scene::forEachInterfaceInDrawOrder(const std::function<void(SceneObject&)>& fn) const {
    auto sorted = [](const std::vector<ObjectRef>& v) {
        std::vector<SceneObject*> out;
        for (auto& o : v) out.push_back(o.get());
        // Siblings with equal sortOrder keep their order in the list.
        std::stable_sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) { return a->sortOrder < b->sortOrder; });
        return out;
    };
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (o.destroyed_ || !o.active) return;
        fn(o);
        for (SceneObject* c : sorted(o.children_)) walk(*c);
    };
    // The layer is tested on roots only; what hangs below is visited whatever its own layer.
    for (SceneObject* r : sorted(roots_))
        if (r->layer == Layer::UI) walk(*r);
}

SceneObject* Scene::frontDialog() const {
    SceneObject* front = nullptr;
    forEachInterfaceInDrawOrder([&](SceneObject& o) {
        // Each later match replaces the earlier one, so the dialog drawn last, on top, remains. A
        // dialog nested in another wins over it.
        if (o.dialogKeys) front = &o;
    });
    return front;
}

SceneObject* Scene::nextField(SceneObject* from, bool forward) const {
    SceneObject* dialog = frontDialog();
    if (!dialog) return nullptr;
    std::vector<SceneObject*> fields;
    forEachInterfaceInDrawOrder([&](SceneObject& o) {
        if (!o.inputField) return;
        for (const SceneObject* a = &o; a; a = a->parent())
            if (a == dialog) {
                fields.push_back(&o);
                return;
            }
    });
    if (fields.empty()) return nullptr;
    auto at = std::find(fields.begin(), fields.end(), from);
    if (at == fields.end()) return forward ? fields.front() : fields.back();
    size_t i = static_cast<size_t>(at - fields.begin()), n = fields.size();
    // Wraps at both ends: of 3 fields, index 2 goes forward to 0 and index 0 back to (0 + 3 - 1) %
    // 3 = 2. Adding n first keeps the unsigned index from going below zero.
    return fields[forward ? (i + 1) % n : (i + n - 1) % n];
}

} // namespace plat
