// The CRC-32 tool's window, control by control in template (and tab) order.
#include "QuadpolyLayout.h"

#include <array>

#include "ControlStyles.h"

namespace {
using namespace quadpoly;
using enum ControlKind;

// Lays out the tool's window as a constant table that kQuadpolyTemplate hands to the dialog, each
// row giving id, kind, caption, position, size and style. The ids tie rows to behaviour:
// DoDataExchange binds the edits and check boxes by them, and OnCmdMsg matches the push buttons,
// so an id changed here must change there too. Captions and the group box share kIdStatic, which
// neither uses. The array deduces its length, so a new row needs no count. Rows must fit the 249
// by 186 window: the group box ends at 245 across and 180 down, enclosing the log and CLEAR, which
// ends at 175.
constexpr std::array kControls = {
    ControlTemplate{kIdStatic, Static, "対象となるファイル名", 5, 5, 75, 8, style::kStaticText},
    ControlTemplate{kIdcBrowse, PushButton, "参照", 5, 15, 35, 13, style::kPushButton},
    ControlTemplate{kIdcFilePath, Edit, "", 40, 15, 200, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "計算範囲(開始offset - 終了offset)", 5, 35, 128, 8, style::kStaticText},
    ControlTemplate{kIdcStart, Edit, "", 5, 45, 37, 12, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "－", 45, 47, 8, 8, style::kStaticText},
    ControlTemplate{kIdcEnd, Edit, "", 56, 45, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcCalculate, PushButton, "計算実行", 135, 35, 60, 20, style::kPushButton},
    ControlTemplate{kIdStatic, Static, "CRC32の値", 205, 34, 36, 8, style::kStaticText},
    ControlTemplate{kIdcResult, Edit, "", 205, 43, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcStartUp, PushButton, "+", 5, 57, 19, 10, style::kPushButton},
    ControlTemplate{kIdcStartDown, PushButton, "-", 25, 57, 18, 10, style::kPushButton},
    ControlTemplate{kIdcEndUp, PushButton, "+", 55, 57, 19, 10, style::kPushButton},
    ControlTemplate{kIdcEndDown, PushButton, "-", 75, 57, 18, 10, style::kPushButton},
    ControlTemplate{kIdcLogOnMatch, CheckBox, "CRC32の値と目標値が一致したときにログを残す", 5, 75, 177, 10,
                    style::kCheckBox},
    ControlTemplate{kIdStatic, Static, "目標値", 205, 61, 23, 8, style::kStaticText},
    ControlTemplate{kIdcTarget, Edit, "", 205, 70, 37, 12, style::kLineEdit},
    ControlTemplate{kIdcScanAll, CheckBox, "計算範囲内を総当たり(キャンセル=SHIFTキー)", 5, 90, 174, 10,
                    style::kCheckBox},
    ControlTemplate{kIdStatic, GroupBox, "ログ出力", 5, 105, 240, 75, style::kGroupBox},
    ControlTemplate{kIdcLog, Edit, "", 10, 115, 230, 50, style::kLogEdit},
    ControlTemplate{kIdcClear, PushButton, "CLEAR", 10, 165, 65, 10, style::kPushButton},
};
}  // namespace

// clang-format off
const DialogTemplate kQuadpolyTemplate{
    kIddToolDialog, "Quadpoly Ver2.00", 0, 0, 249, 186, style::kToolDialog, style::kWsExAppWindow,
    kToolFontFace,  kToolFontPoints,    0, false, kDefaultCharSet, kControls,
};
// clang-format on
