// Registration of the window layer's namespace, base class, window events and menu.
#include "platform/wx/wxBase.h"

HX_NAMESPACE_DEFINE(wx)

HX_CLASS_IMPL_EX(wx::Base, "Base", &wx::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(wx::WindowEvent, "WindowEvent", &wx::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(wx::DropFile, "DropFile", &wx::s_typeInfo, &wx::WindowEvent::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(wx::Menu, "Menu", &wx::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {}
