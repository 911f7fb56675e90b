#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace plat {

struct GuiStyle {
    float fontSize = 20;
    Color textColor{1, 1, 1, 1};
    int alignment = -1; // -1 left, 0 centre, 1 right
    bool bold = false;
    bool wordWrap = false;
    bool plain = false; // a button that draws nothing: a hit area over a picture
    // A flat colour filled behind the text (a label's background), when set.
    std::optional<Color> background;
};

// The immediate-mode interface that full-screen pages draw through, once per
// frame in the GUI phase. Rectangles are screen pixels, top-left origin.
class Gui {
public:
    virtual ~Gui() = default;
    virtual void box(Rect r, const std::string& text = "") = 0;
    virtual void label(Rect r, const std::string& text, const GuiStyle& style = {}) = 0;
    // True on the frame the button is pressed.
    virtual bool button(Rect r, const std::string& text, const GuiStyle& style = {}) = 0;
    virtual void texture(Rect r, const std::string& name) = 0;
    // Returns the scroll position after this frame's input.
    virtual Vec2 beginScrollView(Rect view, Vec2 scroll, Rect content) = 0;
    virtual void endScrollView() = 0;
    virtual void setColor(Color c) = 0;
    virtual Vec2 screenSize() const = 0;
};

// Keeps every call of the frame; tests read it and press buttons by text.
class RecordingGui : public Gui {
public:
    struct Entry {
        std::string kind; // "box", "label", "button", "texture", "scroll", "endscroll"
        Rect rect;
        std::string text;
        GuiStyle style;
        Color color;
    };

    explicit RecordingGui(Vec2 screen = {1080, 1920}) : screen_(screen) {}

    void box(Rect r, const std::string& text) override { add("box", r, text); }
    void label(Rect r, const std::string& text, const GuiStyle& style) override { add("label", r, text, style); }
    bool button(Rect r, const std::string& text, const GuiStyle& style) override;
    void texture(Rect r, const std::string& name) override { add("texture", r, name); }
    Vec2 beginScrollView(Rect view, Vec2 scroll, Rect content) override;
    void endScrollView() override { add("endscroll", {}, ""); }
    void setColor(Color c) override { color_ = c; }
    Vec2 screenSize() const override { return screen_; }
    void setScreenSize(Vec2 s) { screen_ = s; }

    // Starts a new frame's record, written over the last one's entries (their
    // strings' storage kept); what the frame did not write over goes when read.
    void beginFrame() { used_ = 0; }
    const std::vector<Entry>& entries() const {
        if (entries_.size() > used_) entries_.resize(used_);
        return entries_;
    }
    std::vector<std::string> texts(const std::string& kind = "") const;
    bool hasText(const std::string& text) const;
    // The next button drawn with this text reports a press.
    void press(const std::string& text) { pressed_.push_back(text); }
    void scrollBy(Vec2 d) { pendingScroll_ = pendingScroll_ + d; }

private:
    void add(const char* kind, Rect r, const std::string& text, const GuiStyle& style = {});
    Vec2 screen_;
    Color color_;
    mutable std::vector<Entry> entries_;
    size_t used_ = 0;
    std::vector<std::string> pressed_;
    Vec2 pendingScroll_;
};

} // namespace plat
