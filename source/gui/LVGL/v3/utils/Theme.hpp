#pragma once
// Layout numbers, circle colours and the palette shared by every screen.
// Base values are constants-initialised globals; derived values are computed
// from them during static initialisation (before main), in the order below.
// Nothing changes them afterwards; read from the GUI thread.

#include <cstdint>

namespace GUI::V3::Theme {

// Base values.
inline int32_t SCREEN_W = 800;
inline int32_t SCREEN_H = 480;
inline int32_t TOPBAR_H = 46;
inline int32_t SIDEBAR_W = 40;
inline int32_t BOTTOMBAR_H = 110;
inline int32_t RIGHT_PANEL_W = 320;
inline int32_t CIRCLE_ZONE_H = 220;
inline int32_t CIRCLE_SELECTOR_W = 56;
inline int32_t CIRC_SIDEBAR_W = 72;
inline float SCALE_UI = 1.0f;
inline int32_t VIEWPORT_W = 800;
inline int32_t VIEWPORT_H = 480;
inline int32_t DOT_SIZE_ACTIVE = 14;
inline int32_t CIRCLE_VIEW_OFFSET = -22;

// Colour of rhythm circle i (0xRRGGBB).
inline constexpr uint32_t CIRCLE_COLORS[4] = {0xAD1F95, 0xA7001B, 0x00297B, 0x015726};

// Derived values: each inline variable carries its own once-only guard; within
// this header each is initialised after the ones above it.
inline int32_t WORK_H = SCREEN_H - TOPBAR_H;
inline int32_t RIGHT_PANEL_X = SCREEN_W - RIGHT_PANEL_W;
inline int32_t LEFT_CONTENT_X = SIDEBAR_W;
inline int32_t LEFT_CONTENT_W = RIGHT_PANEL_X - LEFT_CONTENT_X;
inline int32_t PIANO_ZONE_Y = CIRCLE_ZONE_H + TOPBAR_H;
inline int32_t PIANO_ZONE_H = WORK_H - CIRCLE_ZONE_H;
inline int32_t CONTENT_Y = TOPBAR_H;
inline int32_t CONTENT_W = SCREEN_W;
inline int32_t CONTENT_H = WORK_H;
inline int32_t INSTR_ZONE_X = LEFT_CONTENT_X;
inline int32_t INSTR_ZONE_Y = TOPBAR_H;
inline int32_t INSTR_ZONE_W = SCREEN_W - LEFT_CONTENT_X;
inline int32_t INSTR_ZONE_H = WORK_H;
inline int32_t CIRCLE_ZONE_X = LEFT_CONTENT_X;
inline int32_t CIRCLE_ZONE_W = LEFT_CONTENT_W;
inline int32_t CIRC_SIDEBAR_X = CIRCLE_ZONE_W + CIRCLE_ZONE_X;
inline int32_t BTN_CIRC_W = CIRC_SIDEBAR_W;
inline int32_t BTN_CIRC_H = CIRCLE_ZONE_H / 4;
inline int32_t SUBDIV_ZONE_X = RIGHT_PANEL_X;
inline int32_t SUBDIV_ZONE_W = RIGHT_PANEL_W;
inline int32_t CIRCLE_CX = (CIRCLE_ZONE_W - CIRCLE_SELECTOR_W) / 2;
inline int32_t CIRCLE_CY = CIRCLE_ZONE_H / 2 + 4;
inline int32_t BOTTOM_PANEL_W = (SCREEN_W - 20) / 3;
inline int32_t BOTTOM_PANEL_H = BOTTOMBAR_H - 12;

// Palette (0xRRGGBB, for lv_color_hex).
inline constexpr uint32_t COLOR_WHITE = 0xFFFFFF;            // text on dark fills, slider knob, dot outlines
inline constexpr uint32_t COLOR_PANEL = 0xF0F0F0;            // panel and control backgrounds
inline constexpr uint32_t COLOR_NEUTRAL = 0xE0E0E0;          // sidebar, inactive tab, plain buttons
inline constexpr uint32_t COLOR_LIGHT = 0xCCCCCC;            // secondary areas
inline constexpr uint32_t COLOR_BORDER = 0xB0B0B0;           // 1-pixel borders
inline constexpr uint32_t COLOR_SECONDARY_BORDER = 0x808080; // secondary borders, dimmed text
inline constexpr uint32_t COLOR_SECONDARY_TEXT = 0x505050;   // captions, values, labels
inline constexpr uint32_t COLOR_ACTIVE = 0x3C3C3C;           // dark fill of the active element
inline constexpr uint32_t COLOR_TEXT = 0x1A1A1A;             // primary text; the playhead line
inline constexpr uint32_t COLOR_MUTE_ON = 0x882222;
inline constexpr uint32_t COLOR_SOLO_ON = 0x00297B;          // also the envelope line
inline constexpr uint32_t COLOR_HIGHLIGHT = 0xCE909A;        // slider indicator, selected key

} // namespace GUI::V3::Theme
