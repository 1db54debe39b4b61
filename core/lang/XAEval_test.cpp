#include "core/lang/XAEval.h"

#include <gtest/gtest.h>

#include <QLocale>

using lang::TXAEvalEngine;

namespace {

struct Case {
    const char* expression;
    const char* result;
};

QByteArray Eval(const QByteArray& expression, char separator = '.')
{
    TXAEvalEngine engine;
    engine.SetDecimalSeparator(separator);
    engine.SetExpression(expression);
    EXPECT_TRUE(engine.Evaluate()) << expression.constData() << ": " << engine.LastError().toStdString();
    return engine.Result();
}

void ExpectAll(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), QByteArray(c.result)) << "expression: " << c.expression;
}

}  // namespace

TEST(XAEval, EveryOperatorComputes)
{
    ExpectAll({
        {"NOT 0", "1"}, {"NOT 1", "0"}, {"NOT 2", "3"}, {"NOT 255", "-2"},
        {"1 OR 0", "1"}, {"0 OR 0", "0"}, {"256 OR 0", "0"},
        {"1 AND 1", "1"}, {"1 AND 0", "0"}, {"1 AND 256", "0"}, {"1 and 2", "1"},
        {"2 = 2", "1"}, {"2 = 3", "0"}, {"2 < 3", "1"}, {"3 < 2", "0"}, {"2 <= 2", "1"},
        {"3 > 2", "1"}, {"2 > 3", "0"}, {"2 >= 3", "0"}, {"2 <> 3", "1"}, {"2 <> 2", "0"},
        {"1 + 2", "3"}, {"1 - 2", "-1"}, {"2 * 3", "6"}, {"10 / 4", "2.5"},
        {"7 MOD 3", "1"}, {"7 % 3", "1"}, {"-7 MOD 3", "-1"}, {"7 mod -3", "1"},
        {"7 DIV 2", "3"}, {"-7 DIV 2", "-3"}, {"7.9 DIV 2", "3"},
        {"2 ^ 10", "1024"}, {"2 ^ 0.5", "1.4142135623731"}, {"0 ^ 2", "0"}, {"4 ^ -1", "0.25"},
        {"5 | 2", "7"}, {"6 & 3", "2"}, {"! 0", "-1"}, {"! 5", "-6"},
        {"EXPXY(2,3)", "8"}, {"SQR(4)", "16"}, {"SQRT(16)", "4"}, {"sqrt(2)", "1.4142135623731"},
    });
}

TEST(XAEval, RanksGroupAsTheTableSays)
{
    ExpectAll({
        {"1+2*3", "7"},
        {"(1+2)*3", "9"},
        {"2 * (3+4)", "14"},
        {"2 ^ 3 ^ 2", "64"},      // equal ranks group from the left
        {"10 - 4 - 3", "3"},
        {"2 * 3 ^ 2", "18"},
        {"1 + 2 = 3", "1"},        // arithmetic before comparison
        {"5 > 3", "1"},
        {"NOT 5 > 3", "0"},        // NOT binds weakest
        {"1 = 1 AND 2 = 3", "0"},
        {"1 = 1 OR 2 = 3", "1"},
        {"1 + 5 | 2", "8"},        // bitwise binds tightest
        {"SQRT(16) + 1", "5"},
        {"EXPXY(2,3) * 2", "16"},
        {"((2))", "2"},
    });
}

TEST(XAEval, SpacingDecidesWhatIsAnOperand)
{
    ExpectAll({
        {"-3 + 5", "2"},
        {"3--2", "5"},             // the second sign stays on the number
        {"3 -2", "1"},             // a sign after an operand and a space is binary
        {"3-2", "1"},
        {"5|2", "5|2"},            // one operand: only spaced bitwise operators count
        {"\"abc\"", "\"abc\""},
        {"\"abc\" = \"xyz\"", "1"}, // quoted texts read as 0
        {"abc + 1", "1"},
        {"   ", ""},
        {", , ,", ""},
        {"A", "A"},                // a lone letter of an operator word is taken for that operator
    });
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("a-1"), QByteArray("a - 1"));
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("(-1"), QByteArray("(-1"));
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("2*-1"), QByteArray("2 * -1"));
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("EXPXY(2,3)"), QByteArray("EXPXY (2 , 3)"));
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("\"a,b\",\"c\""), QByteArray("\"a,b\", \"c\""));
}

// Results that used to come out wrong: an operator written right before "(", a sign after an
// operator and a space, and a negative base.
TEST(XAEval, MendedCases)
{
    ExpectAll({
        {"2*(3+4)", "14"},
        {"2+(3*4)", "14"},
        {"10-(3+4)", "3"},
        {"2^(1+2)", "8"},
        {"3 - -2", "5"},
        {"3 * -2", "-6"},
        {"1 AND -1", "1"},
        {"( -2) * 3", "-6"},
        {"-8 ^ 2", "64"},
        {"-2 ^ 3", "-8"},
        {"EXPXY(-2,2)", "4"},
        {"-8 ^ 0.5", "0"},         // no real value
        {"2 R 3", "2"},            // a word of both operand lists must not read past the list
    });
}

// A sign after ")" is binary; a sign before "(" that is not binary negates the bracket's value.
TEST(XAEval, SignsNextToBrackets)
{
    ExpectAll({
        {"(1+2)-3", "0"},
        {"(4)-1", "3"},
        {"(2*3)-1", "5"},
        {"-(2+3)", "-5"},
        {"(1+2) -3", "0"},
        {"(1+2)+-3", "0"},
        {"(5)-(2)", "3"},
        {"+(2+3)", "5"},
        {"2*-(3+1)", "-8"},
        {"2^-(1+1)", "0.25"},
        {"-(2+3)*2", "-10"},
        {"-(-(4))", "4"},
        {"3--(2)", "5"},
        {"(-(2)+7)", "5"},
        {"EXPXY(2,-(1)+4)", "8"},
        {"1 AND -(1)", "1"},
        {"\"-(\" = 0", "1"},       // a quoted sign and bracket are text
    });
    // A sign right after "," or "(" belongs to its number, with or without spaces between.
    ExpectAll({
        {"EXPXY(2,-1)", "0.5"},
        {"EXPXY(2, -1)", "0.5"},
        {"EXPXY(-2,-1)", "-0.5"},
        {"EXPXY(-2,3)", "-8"},
        {"EXPXY(2,+3)", "8"},
        {"EXPXY( -2 , -1 )", "-0.5"},
        {"EXPXY(2,-1)*4", "2"},
        {"SQR(-3)", "9"},
        {"SQR( -3)", "9"},
        {"(-3)*(-2)", "6"},
        {"EXPXY(2,-(1+1))", "0.25"},
    });
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("(1+2)-3"), QByteArray("(1 + 2) - 3"));
    EXPECT_EQ(TXAEvalEngine::SpaceTokens("-(2+3)"), QByteArray("(0 - (2 + 3))"));
}

TEST(XAEval, NumbersAreWrittenWithFifteenSignificantDigits)
{
    struct N {
        double value;
        const char* text;
    };
    for (const N& n : std::initializer_list<N>{
             {0, "0"}, {-0.0, "0"}, {1, "1"}, {-42, "-42"}, {2.5, "2.5"}, {0.1 + 0.2, "0.3"},
             {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"},
             {999999999999999, "999999999999999"}, {1e15, "1E15"}, {1.5e20, "1.5E20"},
             {0.0001, "0.0001"}, {0.00001, "1E-5"}, {-1.25e-7, "-1.25E-7"}, {123.456, "123.456"}}) {
        EXPECT_EQ(TXAEvalEngine::FormatNumber(n.value), QByteArray(n.text)) << n.text;
    }
    EXPECT_EQ(TXAEvalEngine::FormatNumber(2.5, ','), QByteArray("2,5"));
    EXPECT_EQ(TXAEvalEngine::FormatNumber(1.5e20, ','), QByteArray("1,5E20"));
}

TEST(XAEval, OnlyWholeDecimalNumbersRead)
{
    struct R {
        const char* text;
        double value;
    };
    for (const R& r : std::initializer_list<R>{
             {"12", 12}, {"  12", 12}, {"-1.5", -1.5}, {"+2", 2}, {".5", 0.5}, {"1e3", 1000}, {"2E-2", 0.02},
             {"12 ", 0}, {"1,5", 0}, {"abc", 0}, {"", 0}, {"\"5\"", 0}, {"1e", 0}, {"inf", 0}, {"nan", 0},
             {"0x10", 0}, {"1e999", 0}, {"-", 0}, {"1.2.3", 0}}) {
        EXPECT_EQ(TXAEvalEngine::ToNumber(r.text), r.value) << r.text;
    }
    EXPECT_EQ(TXAEvalEngine::ToNumber("1,5", ','), 1.5);
    EXPECT_EQ(TXAEvalEngine::ToNumber("1.5", ','), 1.5);
}

TEST(XAEval, DecimalCommaDoesNotChangeTheValue)
{
    EXPECT_EQ(Eval("1 / 2 + 1", ','), QByteArray("1,5"));
    EXPECT_EQ(Eval("1 / 4 * 2 > 0.4", ','), QByteArray("1"));
    EXPECT_EQ(Eval("1 / 2 + 1", '.'), QByteArray("1.5"));

    // The engine picks the separator from the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TXAEvalEngine german;
    QLocale::setDefault(QLocale::c());
    german.SetExpression("1 / 2 + 1");
    ASSERT_TRUE(german.Evaluate());
    EXPECT_EQ(german.Result(), QByteArray("1,5"));
}

TEST(XAEval, ArithmeticFaultsEndTheEvaluation)
{
    for (const char* expression :
         {"1 / 0", "0 / 0", "5 DIV 0", "5 MOD 0", "5 % 0", "5 DIV 0.5", "SQRT(-1)", "1E300 * 1E300",
          "10 ^ 400", "SQR(1E200)", "1E19 | 1", "! 1E19", "-9223372036854775808 DIV -1", "2 + 3 / (1 - 1)"}) {
        TXAEvalEngine engine;
        engine.SetExpression(expression);
        EXPECT_FALSE(engine.Evaluate()) << expression;
        EXPECT_TRUE(engine.Failed()) << expression;
        EXPECT_FALSE(engine.LastError().isEmpty()) << expression;
        EXPECT_TRUE(engine.Result().isEmpty()) << expression;
    }
    EXPECT_EQ(Eval("-9223372036854775808 MOD -1"), QByteArray("0"));
}

TEST(XAEval, EngineLifecycle)
{
    TXAEvalEngine engine;
    EXPECT_FALSE(engine.Evaluate());
    EXPECT_FALSE(engine.Failed());
    EXPECT_TRUE(engine.Result().isEmpty());

    engine.SetExpression("1+2*3");
    ASSERT_TRUE(engine.Evaluate());
    EXPECT_EQ(engine.Result(), QByteArray("7"));
    EXPECT_TRUE(engine.Expression().contains('\r'));  // the postfix form replaced the expression
    ASSERT_TRUE(engine.Evaluate());                    // and is reused as it is
    EXPECT_EQ(engine.Result(), QByteArray("7"));

    // A text that already holds CRs is a postfix list; leading colons are dropped.
    engine.SetExpression("-\r:4\r10\r");
    ASSERT_TRUE(engine.Evaluate());
    EXPECT_EQ(engine.Result(), QByteArray("6"));

    // An operator lacking operands stays as plain text.
    engine.SetExpression("+\r");
    ASSERT_TRUE(engine.Evaluate());
    EXPECT_EQ(engine.Result(), QByteArray("+"));

    engine.SetExpression("1 / 0");
    EXPECT_FALSE(engine.Evaluate());
    engine.SetExpression("2");
    EXPECT_FALSE(engine.Failed());  // a new expression clears the error
}

TEST(XAEval, OperatorTableLookups)
{
    struct T {
        const char* token;
        int rank;
        int code;
    };
    for (const T& t : std::initializer_list<T>{
             {"NOT", 2, 2}, {"or", 4, 4}, {"AND", 6, 6}, {"=", 10, 10}, {"<", 10, 11}, {"<=", 10, 12},
             {">", 10, 13}, {">=", 10, 14}, {"<>", 10, 15}, {"+", 20, 20}, {"-", 20, 21}, {"*", 30, 30},
             {"/", 30, 31}, {"mod", 30, 32}, {"DIV", 30, 33}, {"^", 40, 40}, {"%", 30, 32}, {"|", 91, 91},
             {"&", 92, 92}, {"!", 93, 93}, {"SQRT", 50, 50}, {"expxy", 50, 50}, {"A", 6, 6}, {"N", 2, 2},
             {"<clear>", 0, 0}, {"abc", -1, 0}, {"", -1, 0}, {"=<", -1, 0}}) {
        EXPECT_EQ(TXAEvalEngine::OperatorRank(t.token), t.rank) << t.token;
        EXPECT_EQ(TXAEvalEngine::OperationCode(t.token), t.code) << t.token;
    }
    EXPECT_FALSE(TXAEvalEngine::IsFunctionName(" "));
    EXPECT_FALSE(TXAEvalEngine::IsFunctionName(""));
    EXPECT_EQ(lang::TextBeforeChar("ab\rcd", '\r'), QByteArray("ab"));
    EXPECT_EQ(lang::TextBeforeChar("abcd", '\r'), QByteArray("abcd"));
    EXPECT_EQ(lang::TextAfterChar("ab\rcd\r", '\r'), QByteArray("cd\r"));
    EXPECT_EQ(lang::TextAfterChar("abcd", '\r'), QByteArray());
}
