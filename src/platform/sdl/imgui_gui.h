#pragma once
#include <string>
#include <vector>

#include "platform/gui.h"

struct SDL_Renderer;

namespace plat {

class TextureStore;

// The immediate-mode pages drawn through Dear ImGui: one borderless window
// over the whole screen; rectangles are window pixels, top-left origin.
// Inside a scroll view they are relative to the view's content.
class ImGuiGui : public Gui {
public:
    explicit ImGuiGui(TextureStore* textures) : textures_(textures) {}
    void box(Rect r, const std::string& text) override;
    void label(Rect r, const std::string& text, const GuiStyle& style) override;
    bool button(Rect r, const std::string& text, const GuiStyle& style) override;
    void texture(Rect r, const std::string& name) override;
    Vec2 beginScrollView(Rect view, Vec2 scroll, Rect content) override;
    void endScrollView() override;
    void setColor(Color c) override { color_ = c; }
    Vec2 screenSize() const override { return screen_; }

    // Around the GUI callbacks of a frame (inside ImGui::NewFrame / Render).
    void beginFrame(Vec2 screen, float baseFontPixels);
    void endFrame();
    // A button of this frame was under the pointer (a scroll view's empty
    // area is not: a press there still reaches the game, which scrolls it).
    bool controlHovered() const { return controlHovered_; }

private:
    Rect place(Rect r) const;
    Color color_;
    Vec2 screen_{1080, 1920};
    float basePixels_ = 20;
    int ids_ = 0;
    bool controlHovered_ = false;
    std::vector<Vec2> origins_;
    TextureStore* textures_;
};

} // namespace plat
