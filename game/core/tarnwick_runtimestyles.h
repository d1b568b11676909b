// The styles the game gives to the elements it makes while it runs, each with
// the layout of the window the element joins (whose style map must hold the
// style) and the element's class. `tw-sim check-data` resolves every entry.
#pragma once

namespace Tarnwick::RuntimeStyle {

inline constexpr char kToolMove[] = "Button_Tool_Move";
inline constexpr char kToolResize[] = "Button_Tool_Resize";
inline constexpr char kToolResizeRoad[] = "Button_Tool_Resize_Road";
inline constexpr char kReZoneWarning[] = "Tool_ReZone_Warning";
inline constexpr char kToolRefusal[] = "Tool_Refusal_Note";
inline constexpr char kTickerMessage[] = "Ticker_Message";
inline constexpr char kQueryCell[] = "Query_Cell";
inline constexpr char kQueryLabel[] = "Label";
inline constexpr char kQueryValue[] = "Value";
inline constexpr char kBulletPoint[] = "Bullet_Point";
inline constexpr char kAxisLabel[] = "AxisLabel";
inline constexpr char kSlidePanelHidden[] = "Slide_Panel_Hidden";
inline constexpr char kTextMoreGames[] = "Text_More_Games";

struct Entry {
  const char* style;
  const char* layout;  // below the folder that holds data/
  const char* cls;
};

inline constexpr Entry kAll[] = {
    {kToolMove, "data/ui/city/city.gvf", "uiDragButton"},
    {kToolResize, "data/ui/city/city.gvf", "uiDragButton"},
    {kToolResizeRoad, "data/ui/city/city.gvf", "uiDragButton"},
    {kReZoneWarning, "data/ui/city/city.gvf", "uiContainer"},
    {kToolRefusal, "data/ui/city/city.gvf", "uiContainer"},
    {kTickerMessage, "data/ui/city/city.gvf", "uiMultiValueText"},
    {kQueryCell, "data/ui/city/query.gvf", "uiStyleFrame"},
    {kQueryLabel, "data/ui/city/query.gvf", "uiText"},
    {kQueryValue, "data/ui/city/query.gvf", "uiMultiValueText"},
    {kBulletPoint, "data/ui/city/tutorial.gvf", "uiFrame"},
    {kAxisLabel, "data/ui/city/graphs.gvf", "uiText"},
    {kSlidePanelHidden, "data/ui/frontend/moregames.gvf", "uiScrollGroupItem"},
    {kTextMoreGames, "data/ui/frontend/moregames.gvf", "uiText"},
};

}  // namespace Tarnwick::RuntimeStyle
