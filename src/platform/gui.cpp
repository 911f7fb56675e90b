/*
 * Records GUI calls as entries instead of drawing them, and answers the page with presses and
 * scrolling queued beforehand. Slots left from the last frame are overwritten up to used_; readers
 * go through entries(), which first drops the stale rest.
 */
#include "platform/gui.h"

#include <algorithm>

namespace plat {

void RecordingGui::add(const char* kind, Rect r, const std::string& text, const GuiStyle& style) {
    if (used_ < entries_.size()) {
        Entry& e = entries_[used_];
        e.kind = kind;
        e.rect = r;
        e.text = text;
        e.style = style;
        e.color = color_;
    } else {
        entries_.push_back({kind, r, text, style, color_});
    }
    ++used_;
}

bool RecordingGui::button(Rect r, const std::string& text, const GuiStyle& style) {
    add("button", r, text, style);
    auto it = std::find(pressed_.begin(), pressed_.end(), text);
    if (it == pressed_.end()) return false;
    // One queued press answers one draw; a text not drawn yet stays queued across frames.
    pressed_.erase(it);
    return true;
}

// The first view drawn takes the whole pending scroll, unclamped by the content size.
Vec2 RecordingGui::beginScrollView(Rect view, Vec2 scroll, Rect) {
    add("scroll", view, "");
    Vec2 s = scroll + pendingScroll_;
    pendingScroll_ = {};
    return s;
}

std::vector<std::string> RecordingGui::texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (auto& e : entries())
        if (kind.empty() || e.kind == kind) out.push_back(e.text);
    return out;
}

bool RecordingGui::hasText(const std::string& text) const {
    const auto& all = entries();
    return std::any_of(all.begin(), all.end(), [&](const Entry& e) { return e.text == text; });
}

} // namespace plat
