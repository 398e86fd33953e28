// The sum tool's window, control by control in template (and tab) order.
#include "FoldscanLayout.h"

#include <array>

#include "ControlStyles.h"

namespace {
using namespace foldscan;
using enum ControlKind;

// Lays out the window as a table that kFoldscanTemplate hands to the dialog's constructor. The
// four numbers are left, top, width and height: the browse button starts at 5 and is 35 wide, so
// the path field starts at 40. Entry order is also tab order, so moving an entry changes keyboard
// navigation even when its coordinates stay the same. The subtract and XOR buttons therefore come
// after the clear button in tab order, though they are drawn beside the add button at top 75. The
// kIdc ids tie entries to the dialog's field exchange and command table, while captions and the
// group box share kIdStatic.
constexpr std::array kControls = {
    ControlTemplate{kIdStatic, Static, "対象となるファイル名", 5, 5, 81, 8, style::kStaticText},
    ControlTemplate{kIdcBrowse, PushButton, "参照", 5, 15, 35, 13, style::kPushButton},
    ControlTemplate{kIdcFilePath, Edit, "", 40, 15, 200, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "開始offset - 終了offset", 5, 35, 91, 8, style::kStaticText},
    ControlTemplate{kIdcStart, Edit, "", 5, 45, 37, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "－", 45, 47, 8, 8, style::kStaticText},
    ControlTemplate{kIdcEnd, Edit, "", 56, 45, 37, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "目標値", 140, 35, 31, 8, style::kStaticText},
    ControlTemplate{kIdcTarget, Edit, "", 140, 44, 37, 13, style::kLineEdit},
    ControlTemplate{kIdStatic, Static, "初期値", 190, 35, 31, 8, style::kStaticText},
    ControlTemplate{kIdcInitial, Edit, "", 190, 44, 37, 13, style::kLineEdit},
    ControlTemplate{kIdcAdd, PushButton, "加算実行", 5, 75, 65, 15, style::kPushButton},
    ControlTemplate{kIdcLogOnMatch, CheckBox, "目標値と計算結果が一致したときにログに残す", 5, 95, 172, 10,
                    style::kCheckBox},
    ControlTemplate{kIdcScanAll, CheckBox, "計算範囲内を総当たり(キャンセル=SHIFTキー)", 5, 110, 174, 10,
                    style::kCheckBox},
    ControlTemplate{kIdStatic, GroupBox, "ログビュー", 5, 125, 245, 110, style::kGroupBox},
    ControlTemplate{kIdcLog, Edit, "", 10, 135, 235, 85, style::kLogEdit},
    ControlTemplate{kIdcClear, PushButton, "CLEAR", 10, 220, 65, 10, style::kPushButton},
    ControlTemplate{kIdcSubtract, PushButton, "減算実行", 75, 75, 65, 15, style::kPushButton},
    ControlTemplate{kIdcXor, PushButton, "XOR実行", 145, 75, 65, 15, style::kPushButton},
};
}  // namespace

// clang-format off
const DialogTemplate kFoldscanTemplate{
    kIddToolDialog, "Foldscan Ver1.00", 0, 0, 255, 242, style::kToolDialog, style::kWsExAppWindow,
    kToolFontFace,  kToolFontPoints,    0, false, kDefaultCharSet, kControls,
};
// clang-format on
