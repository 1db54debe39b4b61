// Fuzz target for the expression evaluator and the variable language (libFuzzer).
// The first byte picks what the rest of the input is fed to; the rest is taken as the text.
#include "core/lang/AdvancedEvents.h"
#include "core/lang/XAEval.h"

#include <cstdlib>

namespace {

// A machine with fixed answers, so the fuzzer never waits for a name lookup.
struct FixedEnvironment : lang::LanguageEnvironment {
    QDateTime Now() const override { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)); }
    quint32 TickCount() const override { return 123456; }
    QLocale Locale() const override { return QLocale::c(); }
    QSize PrimaryScreenSize() const override { return QSize(800, 600); }
    QString LocalIPAddress() const override { return "127.0.0.1"; }
    QString MacAddress() const override { return "00-00-00-00-00-00"; }
    QString KioskName() const override { return QString(); }
    QString ProgramFolder() const override { return QString(); }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    if (data[0] % 2 == 0) {
        lang::TXAEvalEngine engine;
        engine.SetDecimalSeparator(data[0] % 4 == 0 ? '.' : ',');
        engine.SetExpression(bytes);
        const bool ok = engine.Evaluate();
        Check(!(ok && engine.Failed()));
        Check(!engine.Failed() || engine.Result().isEmpty());
        if (ok) {
            // The stored postfix form must give the same value again.
            const QByteArray first = engine.Result();
            if (!engine.Expression().isEmpty()) {
                Check(engine.Evaluate());
                Check(engine.Result() == first);
            }
        }
        return 0;
    }

    lang::VariableLanguage language(std::make_unique<FixedEnvironment>());
    language.JumpHandler = [](const QString&) {};
    language.QuitHandler = [](bool) {};
    language.RssTextProvider = [](qint32, qint32, QString& text, int kind) { text = QString::number(kind); };
    language.RssDateProvider = [](qint32, qint32) { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); };
    const QString text = QString::fromUtf8(bytes);
    language.LoadVariableLines(text.split(u'\n'));
    QString error;
    const QString result = language.SubstituteVariables(text, &error);
    Check(error.isEmpty() || result.isEmpty());
    language.SetUserVariable(QStringLiteral("v"), text, "fuzz");
    return 0;
}
