#include "testsupport/TestPlugins.h"

#include "platform/files/Paths.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace testsupport {

QString TestPluginFolder()
{
    const QByteArray env = qgetenv("VORLANE_TEST_PLUGIN_DIR");
    return env.isEmpty() ? QStringLiteral(VORLANE_TEST_PLUGIN_DIR) : QString::fromLocal8Bit(env);
}

TestPlugin::TestPlugin(const QString& variant)
{
    const QString name = QStringLiteral("TestPlugin") + variant + QStringLiteral(".vln");
    const QString folder = platform::ExeFolder() + QStringLiteral("vln/");
    QDir().mkpath(folder);
    path_ = folder + name;
    if (!QFile::exists(path_))
        QFile::copy(TestPluginFolder() + u'/' + name, path_);
    handle_ = ::dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
}

TestPlugin::~TestPlugin()
{
    if (handle_)
        ::dlclose(handle_);
}

QString TestPlugin::FileName() const
{
    return path_.mid(path_.lastIndexOf(u'/') + 1);
}

void* TestPlugin::Symbol(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

QStringList TestPlugin::Calls() const
{
    using Copy = int (*)(char*, int);
    auto copy = reinterpret_cast<Copy>(Symbol("VlnTestCopyCalls"));
    if (!copy)
        return {};
    QByteArray buffer(copy(nullptr, 0) + 1, '\0');
    copy(buffer.data(), int(buffer.size()));
    return QString::fromUtf8(buffer.constData()).split(u'\n', Qt::SkipEmptyParts);
}

void TestPlugin::ClearCalls()
{
    if (auto clear = reinterpret_cast<void (*)()>(Symbol("VlnTestClearCalls")))
        clear();
}

int TestPlugin::OffGuiCalls() const
{
    auto count = reinterpret_cast<int (*)()>(Symbol("VlnTestOffGuiCalls"));
    return count ? count() : 0;
}

}  // namespace testsupport
