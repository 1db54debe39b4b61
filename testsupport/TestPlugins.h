#pragma once
// The test plug-ins (a shared library built in several variants, see plugin/TestPlugin.cpp),
// copied into this test's program folder so the host loads them as it loads real plug-ins.
#include <QString>
#include <QStringList>

namespace testsupport {

class TestPlugin {
public:
    // variant: "Full", "Ansi", "Widget" or "Broken". Copies TestPlugin<variant>.vln into
    // ExeFolder()/vln (once) and keeps the library open, so the calls it records outlive the
    // host's unloading.
    explicit TestPlugin(const QString& variant);
    ~TestPlugin();
    TestPlugin(const TestPlugin&) = delete;
    TestPlugin& operator=(const TestPlugin&) = delete;

    bool Ok() const { return handle_ != nullptr; }
    // The path inside the program folder.
    const QString& Path() const { return path_; }
    QString FileName() const;
    // The calls recorded so far, one line each.
    QStringList Calls() const;
    void ClearCalls();
    // How many calls came on a thread other than the GUI thread.
    int OffGuiCalls() const;
    // Any export of the library (null when missing).
    void* Symbol(const char* name) const;

private:
    QString path_;
    void* handle_ = nullptr;
};

// The folder the variants are built into.
QString TestPluginFolder();

}  // namespace testsupport
