// The CRC-16 tool's window, control by control in template (and tab) order.
#include "WordpolyLayout.h"

#include <array>

#include "ControlStyles.h"

namespace {
using namespace wordpoly;
using enum ControlKind;

// The four numbers are x, y, width and height. Entry order is also tab order, so moving a line
// changes how the keyboard walks the dialog: Browse comes before the path edit. Labels and the
// group box share kIdStatic and so cannot be told apart by id, while each edit, button and check
// box has its own. The group box spans y 120 to 200 and encloses the log (130 to 185) and the
// CLEAR button (185 to 195), so these three must move together.
constexpr std::array kControls = {
    ControlTemplate{kIdStatic, Static, "対象となるファイル名", 5, 5, 75, 8, style::kStaticText},
    ControlTemplate{kIdcBrowse, PushButton, "参照", 5, 15, 35, 13, style::kPushButton},
    ControlTemplate{kIdcFilePath, Edit, "", 40, 15, 200, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "計算範囲(開始offset - 終了offset)", 5, 35, 130, 10, style::kStaticText},
    ControlTemplate{kIdcStart, Edit, "", 5, 45, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcEnd, Edit, "", 56, 45, 37, 12, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "－", 45, 47, 8, 8, style::kStaticText},
    ControlTemplate{kIdStatic, Static, "生成式", 5, 61, 23, 8, style::kStaticText},
    ControlTemplate{kIdStatic, Static, "初期値", 57, 61, 23, 8, style::kStaticText},
    ControlTemplate{kIdcPolynomial, Edit, "", 5, 69, 37, 12, style::kReadOnlyLineEdit},
    ControlTemplate{kIdcInitial, Edit, "", 56, 69, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcCalculate, PushButton, "計算実行", 135, 35, 60, 20, style::kPushButton},
    ControlTemplate{kIdStatic, Static, "CRC16の値", 205, 34, 35, 10, style::kStaticText},
    ControlTemplate{kIdcResult, Edit, "", 205, 43, 37, 12, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "目標値", 205, 61, 40, 10, style::kStaticText},
    ControlTemplate{kIdcTarget, Edit, "", 205, 70, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcLogOnMatch, CheckBox, "CRC16の値と目標値が一致したときにログを残す", 5, 90, 177, 10,
                    style::kCheckBox},
    ControlTemplate{kIdcScanAll, CheckBox, "計算範囲内を総当たり(キャンセル=SHIFTキー)", 5, 105, 174, 10,
                    style::kCheckBox},
    ControlTemplate{kIdStatic, GroupBox, "ログビュー", 5, 120, 240, 80, style::kGroupBox},
    ControlTemplate{kIdcLog, Edit, "", 10, 130, 230, 55, style::kLogEdit},
    ControlTemplate{kIdcClear, PushButton, "CLEAR", 10, 185, 65, 10, style::kPushButton},
};
// The array takes its size from the list, so a line lost or doubled in editing would otherwise
// still compile. Change the number together with the list.
static_assert(kControls.size() == 21);
}  // namespace

// clang-format off
const DialogTemplate kWordpolyTemplate{
    kIddToolDialog, "Wordpoly Ver1.00", 0, 0, 251, 206, style::kToolDialog, style::kWsExAppWindow,
    kToolFontFace,  kToolFontPoints,    0, false, kDefaultCharSet, kControls,
};
// clang-format on
