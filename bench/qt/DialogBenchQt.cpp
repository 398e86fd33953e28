// The Linux dialogs on the real window system (run it on xcb, under Xvfb): each tool's brute force over 1 MiB
// beside the engine alone, and what a command costs with the log at its bound against an empty log.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "Crc16.h"
#include "Crc32.h"
#include "DialogBench.h"
#include "FoldscanDlg.h"
#include "HexField.h"
#include "LineCounter.h"
#include "QtApplication.h"
#include "QtBackend.h"
#include "QuadpolyDlg.h"
#include "ReadRange.h"
#include "SumScan.h"
#include "WordpolyDlg.h"

namespace {

// The hands on the open window: a field's text set as automation sets it (setText, the
// modified flag clear), a click through the widget as the mouse's would.
class CUser {
 public:
  explicit CUser(CQtBackend& backend) : m_backend(backend) {}
  void SetText(int nId, const std::string& text) {
    qobject_cast<QLineEdit*>(m_backend.Control(nId))->setText(QString::fromStdString(text));
  }
  void Click(int nId) { qobject_cast<QAbstractButton*>(m_backend.Control(nId))->click(); }
  bool IsChecked(int nId) { return m_backend.GetItemCheck(nId); }

 private:
  CQtBackend& m_backend;
};

std::unique_ptr<CDialog> MakeDialog(const BenchTool& tool, CDialogBackend& backend) {
  if (tool.tmpl.caption == kFoldscanTemplate.caption) return std::make_unique<CFoldscanDlg>(backend);
  if (tool.tmpl.caption == kWordpolyTemplate.caption) return std::make_unique<CWordpolyDlg>(backend);
  return std::make_unique<CQuadpolyDlg>(backend);
}

// Opens tool's dialog, runs work inside its modal loop once the window is shown, then closes it.
void WithDialog(CQtBackend& backend, const BenchTool& tool, const std::function<void(CUser&)>& work) {
  const std::unique_ptr<CDialog> dialog = MakeDialog(tool, backend);
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitForWindowExposed(backend.Window())) std::fprintf(stderr, "the window was not shown\n");
    CUser user(backend);
    work(user);
    backend.EndDialog(kIdCancel);
  });
  dialog->DoModal();
}

// The same calculation as the dialog's, from ReadRange to the result, with lines counted only.
double EngineSeconds(const BenchTool& tool, const std::string& path) {
  const CancelPoll never = [] { return false; };
  return MedianSeconds([] {},
                       [&] {
                         RangeBuffer range;
                         ReadRange(path, "0", kBenchEnd, range);
                         LineCounter lines;
                         const uint32_t target = ParseHexField(tool.target);
                         if (tool.tmpl.caption == kFoldscanTemplate.caption) {
                           RunSumScan(range, SumOperation::Add, 0, target, true, true, never, lines);
                         } else if (tool.tmpl.caption == kWordpolyTemplate.caption) {
                           ScanCrc16(range, 0xFFFF, static_cast<uint16_t>(target), true, true, never, lines);
                         } else {
                           ScanCrc32(range, target, true, true, never, lines);
                         }
                       });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareToolApplication(app);
  QTemporaryDir folder;
  const auto write = [&](const char* name, const std::string& bytes) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    file.open(QIODevice::WriteOnly);
    file.write(bytes.data(), qint64(bytes.size()));
    return file.fileName().toStdString();
  };
  const std::string random = write("random.bin", RandomBenchBytes());
  const std::string filling = write("filling.bin", LogFillingBytes());
  CQtBackend backend;

  PrintBruteForceHeading(qPrintable(QGuiApplication::platformName()), "engine s");
  for (const BenchTool& tool : kBenchTools) {
    if (argc > 1 && std::string(argv[1]) != tool.name) continue;  // one tool only, when named
    double dialog = 0;
    WithDialog(backend, tool, [&](CUser& user) { dialog = TimeBruteForce(user, tool, random); });
    PrintBruteForce(tool.name, dialog, EngineSeconds(tool, random));
  }

  PrintRefreshHeading(qPrintable(QGuiApplication::platformName()));
  WithDialog(backend, kBenchTools[1], [&](CUser& user) { PrintRefreshFigures(user, filling); });
  return 0;
}
