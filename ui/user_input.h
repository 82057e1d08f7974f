// What the user does to a window, with the effect the controls have on their own (a check box
// toggles, a radio button clears its group, a digits-only box refuses letters) followed by the
// notification the window handles. The Qt renderer calls these from its widgets; tests call
// them through the scripted renderer. Each returns false, changing nothing, when the user could
// not do it: window closed or behind a modal dialog, control missing, hidden or disabled, menu
// item greyed.
#pragma once

#include <string>

#include "ui/window_messages.h"

namespace ui {
class Dialog;
}

namespace ui::user {

// Push button, check box or radio button.
bool Click(Dialog& dialog, int id);
// Replaces the text of an edit box, a combo box's edit field, or an IP address control
// ("a.b.c.d", fields may be blank).
bool Type(Dialog& dialog, int id, const std::string& text);
// A picture or static that reports double-clicks.
bool DoubleClick(Dialog& dialog, int id);
// One trackbar notice (TB_LINEUP ... TB_ENDTRACK): moves the thumb as the notice says (to
// `thumb` for TB_THUMBTRACK and TB_THUMBPOSITION) and sends WM_HSCROLL.
bool Scroll(Dialog& dialog, int id, UINT code, int thumb = 0);
// A key or a click beside the thumb: the step, then TB_ENDTRACK.
bool ScrollStep(Dialog& dialog, int id, UINT code);
// Dragging the thumb to `pos` and letting go.
bool DragThumb(Dialog& dialog, int id, int pos);
bool SelectRow(Dialog& dialog, int id, int row);
bool SelectComboItem(Dialog& dialog, int id, int index);
bool ChooseMenu(Dialog& dialog, UINT id);
bool ChooseSystemMenu(Dialog& dialog, UINT id);
// The keys reach the window as WM_KEYDOWN; unless the window takes them itself, Enter presses
// the default push button (IDOK when there is none) and Esc the Cancel button (IDCANCEL).
bool PressEnter(Dialog& dialog);
bool PressEscape(Dialog& dialog);
// The title bar's close button.
bool CloseBox(Dialog& dialog);

}  // namespace ui::user
