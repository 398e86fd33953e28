// What each Linux tool's QApplication is given before its window opens: no settings file, Qt's own texts translated.
#pragma once

class QApplication;

// Qt's file dialog keeps its history, last folder and view in a settings file of the user's
// (~/.config/QtProject.conf); the tools keep no settings, so Qt's user settings are pointed
// where no file can be made. The standard dialogs' own texts ("Look in", "Open") come in the
// user's language when Qt has its translations installed.
void PrepareToolApplication(QApplication& app);
