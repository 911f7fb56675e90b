/*
 * Draws immediate-mode pages with Dear ImGui and reports presses and scrolling back to the page. A
 * frame runs from beginFrame, which resets the per-frame state and opens one window over the
 * screen, to endFrame, which closes it. In between, each control moves its rectangle through
 * place(), which adds the origin of the innermost open scroll view, and is tinted with the current
 * colour. Buttons and scroll views draw their ids from one counter, so a page should issue them in
 * a steady order from frame to frame.
 */
#include "platform/sdl/imgui_gui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/sdl_artwork.h"

namespace plat {

namespace {
ImU32 col(Color c, Color tint) {
    return ImGui::GetColorU32(ImVec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a));
}

// Text in a rectangle with the style's size, alignment and wrapping.
void drawText(ImDrawList* dl, Rect r, const std::string& text, float pixels, int align, bool wrap, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    // A wrap width of 0 tells ImGui not to wrap.
    float wrapWidth = wrap ? r.width : 0;
    ImVec2 size = font->CalcTextSizeA(pixels, FLT_MAX, wrapWidth, text.c_str());
    float x = r.x;
    // In a rectangle at x 100 and 200 wide, text 50 wide starts at 175 when centred, 250 when
    // right-aligned and 100 otherwise.
    if (align == 0) x = r.x + (r.width - size.x) / 2;
    else if (align > 0) x = r.x + r.width - size.x;
    float y = r.y + (r.height - size.y) / 2;
    // Wrapped text starts at the top instead of being centred vertically.
    if (wrap) y = r.y;
    dl->AddText(font, pixels, ImVec2(x, y), colour, text.c_str(), nullptr, wrapWidth);
}
} // namespace

void ImGuiGui::beginFrame(Vec2 screen, float baseFontPixels) {
    screen_ = screen;
    basePixels_ = baseFontPixels;
    // Restarting the count gives the same button the same id each frame, which ImGui needs to
    // match a release with its press.
    ids_ = 0;
    controlHovered_ = false;
    origins_.clear();
    color_ = {};
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(screen.x, screen.y));
    // These two pushes are undone by PopStyleVar(2) in endFrame.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##pages", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
}

// Closes scroll views the page left open first, since ImGui needs each child window ended before
// its parent.
void ImGuiGui::endFrame() {
    while (!origins_.empty()) endScrollView();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

Rect ImGuiGui::place(Rect r) const {
    if (origins_.empty()) return r;
    // Only the last origin is added: it is already a screen position, because beginScrollView
    // places a nested view through the outer one.
    return {r.x + origins_.back().x, r.y + origins_.back().y, r.width, r.height};
}

void ImGuiGui::box(Rect r, const std::string& text) {
    Rect p = place(r);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(p.x, p.y), ImVec2(p.x + p.width, p.y + p.height), col({0.1f, 0.1f, 0.12f, 1}, color_), 6);
    // The title is centred in a strip 4 pixels below the top edge; with a 20 pixel font the strip
    // is 28 high.
    if (!text.empty()) drawText(dl, {p.x, p.y + 4, p.width, basePixels_ * 1.4f}, text, basePixels_, 0, false, col({1, 1, 1, 1}, color_));
}

void ImGuiGui::label(Rect r, const std::string& text, const GuiStyle& style) {
    Rect p = place(r);
    if (style.background)
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y), ImVec2(p.x + p.width, p.y + p.height), col(*style.background, color_));
    drawText(ImGui::GetWindowDrawList(), p, text, style.fontSize, style.alignment, style.wordWrap, col(style.textColor, color_));
}

bool ImGuiGui::button(Rect r, const std::string& text, const GuiStyle& style) {
    Rect p = place(r);
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y));
    ImGui::PushID(++ids_);
    // True on the frame the press is released over the button. The size is at least 1 because
    // ImGui refuses an empty one.
    bool pressed = ImGui::InvisibleButton("##b", ImVec2(std::max(1.0f, p.width), std::max(1.0f, p.height)));
    bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    controlHovered_ = controlHovered_ || hovered;
    ImGui::PopID();
    // A plain button draws nothing, not even its text, but still takes presses and counts for
    // controlHovered().
    if (style.plain) return pressed;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Color base = held ? Color{0.16f, 0.36f, 0.66f, 1} : hovered ? Color{0.3f, 0.55f, 0.9f, 1} : Color{0.22f, 0.45f, 0.8f, 1};
    dl->AddRectFilled(ImVec2(p.x, p.y), ImVec2(p.x + p.width, p.y + p.height), col(base, color_), 8);
    drawText(dl, p, text, style.fontSize, 0, style.wordWrap, col(style.textColor, color_));
    return pressed;
}

void ImGuiGui::texture(Rect r, const std::string& name) {
    Rect p = place(r);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Without a store, or when it returns null, a magenta outline marks the place.
    void* t = textures_ ? static_cast<void*>(textures_->get(name)) : nullptr;
    if (t) dl->AddImage(t, ImVec2(p.x, p.y), ImVec2(p.x + p.width, p.y + p.height), ImVec2(0, 0), ImVec2(1, 1), col({1, 1, 1, 1}, color_));
    else dl->AddRect(ImVec2(p.x, p.y), ImVec2(p.x + p.width, p.y + p.height), col({1, 0, 1, 1}, color_));
}

Vec2 ImGuiGui::beginScrollView(Rect view, Vec2 scroll, Rect content) {
    Rect p = place(view);
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y));
    ImGui::PushID(++ids_);
    // Must come before BeginChild, as it applies to the next window. At least 1, because ImGui
    // takes 0 to mean an automatic size.
    ImGui::SetNextWindowContentSize(ImVec2(std::max(content.width, 1.0f), std::max(content.height, 1.0f)));
    ImGui::BeginChild("##scroll", ImVec2(p.width, p.height), false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    float maxY = std::max(0.0f, content.height - p.height), maxX = std::max(0.0f, content.width - p.width);
    Vec2 s{std::clamp(scroll.x, 0.0f, maxX), std::clamp(scroll.y, 0.0f, maxY)};
    // The page owns the scroll position; the wheel moves it from there.
    float wheel = ImGui::IsWindowHovered() ? ImGui::GetIO().MouseWheel : 0;
    // Content 1000 high in a view of 400 scrolls from 0 to 600. One wheel notch down (-1) adds 40,
    // so 580 stops at 600; the page gets the result back to pass in next frame.
    s.y = std::clamp(s.y - wheel * 40.0f, 0.0f, maxY);
    ImGui::SetScrollX(s.x);
    ImGui::SetScrollY(s.y);
    ImVec2 origin = ImGui::GetWindowPos();
    // Where the content's own 0,0 falls on screen: a view at y 100 scrolled by 60 gives 40.
    origins_.push_back({origin.x - s.x, origin.y - s.y});
    return s;
}

void ImGuiGui::endScrollView() {
    if (origins_.empty()) return;
    origins_.pop_back();
    ImGui::EndChild();
    // Comes after EndChild because the id was pushed on the outer window, and ImGui keeps an id
    // stack for each window.
    ImGui::PopID();
}

} // namespace plat
