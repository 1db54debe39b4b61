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

// A reference for plain arithmetic: whole numbers, "+", "-", "*" and brackets, written without
// spaces, with at most one sign before a number or a bracket. Such a text means what it means in
// school arithmetic, and the evaluator must agree on the value. Parse() is false for any other text and for
// values too large to be written exactly.
class PlainArithmetic {
public:
    explicit PlainArithmetic(const QByteArray& text) : s(text) {}
    bool Parse(qint64& value)
    {
        return Sum(value, 0) && at == s.size();
    }

private:
    static constexpr qint64 kLimit = 100000000000000;  // beyond it the evaluator writes E notation
    bool Fits(qint64 v) const { return v > -kLimit && v < kLimit; }
    bool Peek(char c) const { return at < s.size() && s.at(at) == c; }
    bool Sum(qint64& value, int depth)
    {
        if (!Product(value, depth))
            return false;
        while (Peek('+') || Peek('-')) {
            const bool minus = s.at(at++) == '-';
            qint64 right = 0;
            if (!Product(right, depth))
                return false;
            value = minus ? value - right : value + right;
            if (!Fits(value))
                return false;
        }
        return true;
    }
    bool Product(qint64& value, int depth)
    {
        if (!Factor(value, depth))
            return false;
        while (Peek('*')) {
            ++at;
            qint64 right = 0;
            if (!Factor(right, depth))
                return false;
            if (right != 0 && (value > kLimit / std::abs(right) || value < -kLimit / std::abs(right)))
                return false;
            value *= right;
        }
        return true;
    }
    bool Factor(qint64& value, int depth)
    {
        bool negative = false;
        if (Peek('+') || Peek('-'))
            negative = s.at(at++) == '-';
        if (Peek('(')) {
            if (depth > 20)
                return false;
            ++at;
            if (!Sum(value, depth + 1) || !Peek(')'))
                return false;
            ++at;
        } else {
            const int start = at;
            while (at < s.size() && s.at(at) >= '0' && s.at(at) <= '9' && at - start < 6)
                ++at;
            if (at == start || (at < s.size() && s.at(at) >= '0' && s.at(at) <= '9'))
                return false;
            value = s.mid(start, at - start).toLongLong();
        }
        if (negative)
            value = -value;
        return true;
    }

    QByteArray s;
    int at = 0;
};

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
        qint64 expected = 0;
        if (PlainArithmetic(bytes).Parse(expected))
            Check(ok && lang::TXAEvalEngine::ToNumber(engine.Result()) == double(expected));  // "+5" stays "+5"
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
