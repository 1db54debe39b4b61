#pragma once
// Infix expression evaluator for page texts and script-line conditions.
//
// The engine works on 8-bit text throughout: the expression is spaced into tokens, turned into a
// reversed postfix list (one item per CR-terminated line) and then reduced item by item; every
// intermediate value is text again. Operands are numbers; any other operand counts as 0.

#include <QByteArray>
#include <QList>

namespace lang {

// One entry of the operator stack used while converting to postfix.
struct TXAStackTerm {
    int rank = 0;
    int depth = 0;
    QByteArray text;
};

class TXAEvalEngine {
public:
    TXAEvalEngine();

    // Stores the expression and clears the result and any earlier error.
    void SetExpression(const QByteArray& text);
    QByteArray Expression() const { return expression; }
    QByteArray Result() const { return result; }

    // False for an empty expression (the result stays empty) and after an arithmetic fault
    // (division by zero, square root of a negative number, overflow, a value too large for a
    // 64-bit integer): the result then stays empty and LastError() says what went wrong.
    // True otherwise, with the value in Result().
    bool Evaluate();
    bool Failed() const { return !error.isEmpty(); }
    QString LastError() const { return error; }

    // The decimal separator written into computed numbers. Numbers are read with "." and with this
    // separator, so the locale never changes what an expression computes. Defaults to the
    // application's default locale.
    void SetDecimalSeparator(char separator) { decimalSeparator = separator; }
    char DecimalSeparator() const { return decimalSeparator; }

    // The building blocks, public so each can be checked on its own.
    static int CharClass(char c);
    static bool IsFunctionName(const QByteArray& token);
    static int OperatorRank(const QByteArray& token);
    static int OperationCode(const QByteArray& token);
    static QByteArray SpaceTokens(const QByteArray& text);
    static QByteArray ToPostfix(const QByteArray& spaced);
    static QByteArray FormatNumber(double value, char decimalSeparator = '.');
    // Reads a whole text as a decimal number ("." or the given separator); anything else reads as 0.
    static double ToNumber(const QByteArray& text, char decimalSeparator = '.');

private:
    QByteArray ApplyOperator(const QByteArray& op, const QByteArray& left, const QByteArray& right) const;
    QByteArray Reduce(QList<QByteArray>& items) const;
    static void StripColons(QList<QByteArray>& items);

    QByteArray expression;
    QByteArray result;
    QString error;
    char decimalSeparator;
};

// The text before the first occurrence of c (all of it when c does not occur).
QByteArray TextBeforeChar(const QByteArray& text, char c);
// The text after the first occurrence of c (empty when c does not occur).
QByteArray TextAfterChar(const QByteArray& text, char c);

}  // namespace lang
