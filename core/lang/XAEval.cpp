/*
 * Computes the value of a text expression such as "2*(3+4)" and gives it back as text. Evaluate
 * drives the steps: SpaceTokens puts blanks between tokens, ToPostfix orders them by operator rank
 * and bracket depth into items ended by carriage returns, and Reduce works the items down through
 * ApplyOperator. Operands and intermediate results stay texts, read by ToNumber and written mostly
 * by FormatNumber. Arithmetic errors travel as an ArithmeticFault exception up to Evaluate, which
 * turns them into the error text. SetExpression comes before Evaluate, which overwrites the stored
 * expression with its converted form.
 */
#include "core/lang/XAEval.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lang {

namespace {

// Position-coded operator table: a token's first position in this text gives its rank and code.
constexpr char kOperatorTable[] = "NOT OR  AND =   <   <=  >   >=  <>  +   -   *   /   MOD DIV ^  % | & ! ";
// Tokens that end as operators in the postfix pass.
constexpr char kPostfixOperators[] = "AND OR NOT > < >= <= <> = ^ + - / * MOD DIV % | & !";
// Items that take two operands, and those that take one, while reducing.
constexpr char kBinaryItems[] = "AND OR > < >= <= <> = ^ + - / * MOD DIV | & % EXPXY";
constexpr char kUnaryItems[] = "NOT SQR SQRT !";
constexpr char kFunctionNames[] = "EXPXY SQR SQRT";
constexpr char kClear[] = "<clear>";

// position is the 1-based offset in kOperatorTable that Pos returns, so text and numbers must
// change together. "MOD" starts at 53 and "%" at 64; both carry rank 30 and code 32 and are the
// same operation.
struct TableEntry {
    int position;
    int rank;
    int code;
};
constexpr TableEntry kTable[] = {
    {1, 2, 2},     {5, 4, 4},     {9, 6, 6},     {13, 10, 10}, {17, 10, 11}, {21, 10, 12}, {25, 10, 13},
    {29, 10, 14},  {33, 10, 15},  {37, 20, 20},  {41, 20, 21}, {45, 30, 30}, {49, 30, 31}, {53, 30, 32},
    {57, 30, 33},  {61, 40, 40},  {64, 30, 32},  {66, 91, 91}, {68, 92, 92}, {70, 93, 93},
};

// Words that are operators although they are written with operand characters.
bool IsOperatorWord(const QByteArray& upper)
{
    // CharClass puts the symbols among these in class 8, like letters and digits, so SpaceTokens
    // does not split them off: "7 % 3" needs its blanks.
    static const QList<QByteArray> words = {"AND", "OR", "NOT", "MOD", "DIV", "%", "|", "&", "!"};
    return words.contains(upper);
}

// 1-based position of needle in haystack, 0 when absent. An empty needle is never found, so an
// empty token is neither an operator nor a function.
int Pos(const QByteArray& needle, const char* haystack)
{
    // indexOf finds an empty text at 0, which would become 1, the position of NOT.
    if (needle.isEmpty())
        return 0;
    return QByteArray(haystack).indexOf(needle) + 1;
}

struct ArithmeticFault {
    QString message;
};

[[noreturn]] void Fail(const char* message)
{
    throw ArithmeticFault{QString::fromLatin1(message)};
}

double Checked(double value)
{
    // NaN and infinity are caught here so that they never reach FormatNumber, which has no text
    // for them.
    if (std::isnan(value))
        Fail("Invalid floating point operation");
    if (std::isinf(value))
        Fail("Floating point overflow");
    return value;
}

// Rounds toward zero into a 64-bit integer; a value that does not fit is a fault, never a wrap.
qint64 Trunc(double x)
{
    const double t = std::trunc(x);
    // The upper bound is 2^63 itself, which a double holds exactly but the integer does not, hence
    // "<". The negated form also rejects NaN, for which both comparisons are false.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        Fail("Invalid floating point operation");
    return static_cast<qint64>(t);
}

char DefaultSeparator()
{
    const QString dp = QLocale().decimalPoint();
    // The separator is kept as a single char, so a longer or non-ASCII one falls back to ".".
    if (dp.size() == 1 && dp.at(0).unicode() < 128)
        return char(dp.at(0).unicode());
    return '.';
}

// The index of the ")" that closes the "(" at s[open], outside quoted texts; -1 when none does.
int MatchingBracket(const QByteArray& s, int open)
{
    // s[open] must be "(": it raises depth to 1, and the bracket that brings depth back to 0 is
    // the match.
    int depth = 0;
    bool quoted = false;
    for (int k = open; k < s.size(); ++k) {
        const char c = s.at(k);
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')' && --depth == 0)
            return k;
    }
    return -1;
}

// Whether the sign at s[i] (input text) is a binary operator rather than part of a number.
// A sign written right after an operand is binary; after spaces it is binary only when an operand,
// a ")" or a quoted text precedes those spaces, so "3 - -2" keeps the second sign on its number.
bool SignIsBinary(const QByteArray& s, int i)
{
    int j = i - 1;
    while (j >= 0 && s.at(j) == ' ')
        --j;
    if (j == i - 1) {
        // Right after an operand or a closing bracket: "(1+2)-3" subtracts.
        if (j < 0)
            return false;
        const int cls = TXAEvalEngine::CharClass(s.at(j));
        return cls == 8 || cls == 3;
    }
    if (j < 0)
        return false;
    const int cls = TXAEvalEngine::CharClass(s.at(j));
    if (cls == 3 || cls == 7)
        return true;
    if (cls != 8)
        return false;
    // Walks back over the whole word before the blanks: in "5 MOD -2" it is MOD, so the sign
    // belongs to the 2.
    int k = j;
    while (k >= 0 && TXAEvalEngine::CharClass(s.at(k)) == 8)
        --k;
    return !IsOperatorWord(s.mid(k + 1, j - k).toUpper());
}

}  // namespace

QByteArray TextBeforeChar(const QByteArray& text, char c)
{
    const int at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

QByteArray TextAfterChar(const QByteArray& text, char c)
{
    const int at = text.indexOf(c);
    // Empty when c is absent, which is what ends the splitting loop in Evaluate.
    return at < 0 ? QByteArray() : text.mid(at + 1);
}

TXAEvalEngine::TXAEvalEngine() : decimalSeparator(DefaultSeparator()) {}

void TXAEvalEngine::SetExpression(const QByteArray& text)
{
    expression = text;
    result.clear();
    error.clear();
}

int TXAEvalEngine::CharClass(char c)
{
    // Signs have a class apart from the other operators because they may belong to a number. Two
    // characters of class 6 in a row get no blank between them, so "<=" stays one token.
    switch (c) {
    case ' ': return 1;
    case '(': return 2;
    case ')': return 3;
    case ',': return 4;
    case '+': case '-': return 5;
    case '*': case '/': case '<': case '=': case '>': case '^': return 6;
    case '"': return 7;
    default: return 8;
    }
}

bool TXAEvalEngine::IsFunctionName(const QByteArray& token)
{
    // A single blank occurs between the names in the list and would otherwise be found.
    return token != " " && Pos(token.toUpper(), kFunctionNames) > 0;
}

// A higher rank binds tighter. Functions get 50, above "^" with 40; "<clear>" gets 0; other texts,
// the empty one included, get -1, below every operator.
int TXAEvalEngine::OperatorRank(const QByteArray& token)
{
    const int p = Pos(token.toUpper(), kOperatorTable);
    for (const TableEntry& e : kTable)
        if (e.position == p)
            return e.rank;
    if (IsFunctionName(token))
        return 50;
    if (Pos(token.toUpper(), "<CLEAR>") > 0)
        return 0;
    return -1;
}

int TXAEvalEngine::OperationCode(const QByteArray& token)
{
    const int p = Pos(token.toUpper(), kOperatorTable);
    for (const TableEntry& e : kTable)
        if (e.position == p)
            return e.code;
    return IsFunctionName(token) ? 50 : 0;
}

QByteArray TXAEvalEngine::SpaceTokens(const QByteArray& s)
{
    QByteArray out;
    out.reserve(s.size() * 2);
    bool quoted = false;
    // Brackets added around a negated bracket, counted by the input position they follow.
    QList<int> addedClose(s.size() + 1, 0);
    for (int i = 0; i < s.size(); ++i) {
        const char ch = s.at(i);
        if (ch == '"')
            quoted = !quoted;
        const int D = CharClass(ch);
        // Class 0 marks the start of the text and matches none of the rules below.
        const int C = i >= 1 ? CharClass(s.at(i - 1)) : 0;
        // The count stands at the position after the matching bracket, so the added ")" goes out
        // before the character found there.
        for (int n = addedClose.at(i); n > 0; --n)
            out += ')';
        // A sign that is not binary and stands before "(" negates the bracket's value. Left on the
        // token, it would stick to the bracket's first operand instead ("-(2+3)" would give 1), so
        // it becomes a subtraction from 0 in a bracket of its own: "-(2+3)" reads "(0 - (2 + 3))".
        if (!quoted && D == 5 && i + 1 < s.size() && s.at(i + 1) == '(' && !SignIsBinary(s, i)) {
            const int close = MatchingBracket(s, i + 1);
            // A bracket without a partner is closed at the end of the text, which is why the list
            // has one entry more than s.
            ++addedClose[close < 0 ? s.size() : close + 1];
            if (!out.isEmpty() && !out.endsWith(' '))
                out += ' ';
            out += "(0 ";
            out += ch;
            out += ' ';
            continue;
        }
        bool space = false;
        if (!quoted) {
            // C is the class before, D the current one. "2*3+4" becomes "2 * 3 + 4", while "2*-3"
            // becomes "2 * -3" because its sign is not binary.
            space = ((C == 5 || C == 6) && (D == 3 || D == 5))
                 || ((C == 3 || C == 8) && (D == 2 || D == 8) && C != D)
                 || (C == 8 && (D == 4 || D == 5 || D == 6))
                 // A sign after ")" is binary and stands apart.
                 || (C == 3 && D == 5)
                 || ((C == 4 || C == 6) && D == 8)
                 // A sign right after "," starts the next argument: "EXPXY(2,-1)".
                 || (C == 4 && D == 5)
                 // A binary sign is set apart from the operand or "(" after it.
                 || (C == 5 && (D == 8 || D == 2) && SignIsBinary(s, i - 1))
                 // An operator written directly before "(" is still an operator: 2*(3+4).
                 || (C == 6 && D == 2);
        } else {
            space = C == 4 && ch == '"';
        }
        if (space)
            out += ' ';
        out += ch;
    }
    for (int n = addedClose.at(s.size()); n > 0; --n)
        out += ')';
    return out;
}

// Expects text from SpaceTokens: "(" does not end a token, so a blank must stand before it.
// Operators wait on the stack until one of equal or lower rank, a closing bracket or the end
// releases them.
QByteArray TXAEvalEngine::ToPostfix(const QByteArray& spaced)
{
    QByteArray output;
    QByteArray token;
    QList<TXAStackTerm> stack;  // back() is the top
    int depth = 0;
    bool quoted = false;

    auto emitTerm = [&](const QByteArray& term) {
        if (term.isEmpty() || term == ",")
            return;
        // Prepending turns the order round: "2 * 3 + 4" gives the items + 4 * 3 2, operator first
        // and right operand before left.
        output.prepend(term + '\r');
    };
    auto push = [&](const QByteArray& op, int atDepth) {
        const int rank = OperatorRank(op);
        // Equal ranks are released too, so they group from the left: 8-3-2 is 3 and 2^3^2 is 64.
        // The depth test keeps operators outside a bracket waiting while its content is handled.
        while (!stack.isEmpty() && stack.back().rank >= rank && stack.back().depth >= atDepth) {
            emitTerm(stack.back().text);
            stack.removeLast();
        }
        // A closing bracket and the end of the text only release operators and leave nothing on
        // the stack.
        if (!op.isEmpty() && op != kClear)
            stack.append(TXAStackTerm{rank, atDepth, op});
    };

    for (const char ch : spaced) {
        if (ch == '"')
            quoted = !quoted;
        if (quoted) {
            // Blanks and brackets inside quotes become part of the token, and the quotes stay on
            // it, so a quoted "AND" is an operand.
            token += ch;
        } else if (ch == ' ') {
            if (Pos(token.toUpper(), kPostfixOperators) > 0 || IsFunctionName(token))
                push(token, depth);
            else
                emitTerm(token);
            token.clear();
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            emitTerm(token);
            token.clear();
            // Must run before depth goes down. In "2*(3)^2" the "*" would otherwise be released
            // here, giving 36 instead of 18.
            push(QByteArray(), depth);
            --depth;
        } else {
            token += ch;
        }
    }
    emitTerm(token);
    push(kClear, depth);
    return output;
}

QByteArray TXAEvalEngine::FormatNumber(double value, char sep)
{
    // Also turns negative zero into a plain "0".
    if (value == 0)
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde[+-]xx: 15 significant digits
    QByteArray text(buf);
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const int e = text.indexOf('e');
    const int exponent = text.mid(e + 1).toInt();
    // Takes the digits around the one-character separator without looking at it, so it does not
    // matter which one snprintf wrote.
    QByteArray digits = text.left(1) + text.mid(2, e - 2);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray out;
    // digits and exponent now describe the value: 1.5E-5 has "15" and -5 and keeps its exponent,
    // 0.05 has "5" and -2, 1200 has "12" and 3, and 12.5 has "125" and 1.
    if (exponent >= 15 || exponent < -4) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += sep + digits.mid(1);
        out += 'E' + QByteArray::number(exponent);
    } else if (exponent < 0) {
        out = "0" + QByteArray(1, sep) + QByteArray(-exponent - 1, '0') + digits;
    } else if (digits.size() <= exponent + 1) {
        out = digits + QByteArray(exponent + 1 - digits.size(), '0');
    } else {
        out = digits.left(exponent + 1) + sep + digits.mid(exponent + 1);
    }
    return negative ? '-' + out : out;
}

// A text that is not a number from its first non-blank character to its end counts as 0, as does
// one out of range. Both "." and sep are taken as the decimal separator.
double TXAEvalEngine::ToNumber(const QByteArray& text, char sep)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == ' ')
        ++i;
    std::string plain;
    if (i < n && (text.at(i) == '+' || text.at(i) == '-')) {
        if (text.at(i) == '-')
            plain += '-';
        // A leading "+" is dropped because from_chars does not accept one.
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && text.at(i) >= '0' && text.at(i) <= '9') {
        plain += text.at(i++);
        ++mantissaDigits;
    }
    if (i < n && (text.at(i) == '.' || text.at(i) == sep)) {
        plain += '.';
        ++i;
        while (i < n && text.at(i) >= '0' && text.at(i) <= '9') {
            plain += text.at(i++);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < n && (text.at(i) == 'e' || text.at(i) == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (text.at(i) == '+' || text.at(i) == '-'))
            plain += text.at(i++);
        int expDigits = 0;
        while (i < n && text.at(i) >= '0' && text.at(i) <= '9') {
            plain += text.at(i++);
            ++expDigits;
        }
        if (expDigits == 0)
            return 0;
    }
    if (i != n)
        return 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return 0;
    return value;
}

// For operators with one operand, Reduce passes it as left and "0" as right. Results written by
// number() are rounded to 15 significant digits, so 0.1+0.2 comes back as "0.3" and equals 0.3.
QByteArray TXAEvalEngine::ApplyOperator(const QByteArray& op, const QByteArray& left,
                                        const QByteArray& right) const
{
    const double x = ToNumber(left, decimalSeparator);
    const double y = ToNumber(right, decimalSeparator);
    auto number = [&](double v) { return FormatNumber(Checked(v), decimalSeparator); };
    auto truth = [](bool b) { return QByteArray(b ? "1" : "0"); };
    auto power = [&]() -> QByteArray {
        if (x > 0)
            return number(std::pow(x, y));
        // A negative base has a real power only for whole exponents: -8 ^ 2 is 64.
        if (x < 0 && y == std::trunc(y))
            return number(std::pow(x, y));
        // Reached by a negative base with a fractional exponent and by a zero base with any
        // exponent, so 0 ^ 0 is 0.
        return "0";
    };

    switch (OperationCode(op)) {
    // Flips the lowest bit of the low byte and reads that byte as signed: 0 gives 1, 1 gives 0, 2
    // gives 3 and 255 gives -2.
    case 2: return number(static_cast<qint8>((Trunc(x) & 0xFF) ^ 1));
    // Only the low byte of the whole part counts as truth, so 0.5 and 256 are both false.
    case 4: return truth((Trunc(x) & 0xFF) != 0 || (Trunc(y) & 0xFF) != 0);
    case 6: return truth((Trunc(x) & 0xFF) != 0 && (Trunc(y) & 0xFF) != 0);
    case 10: return truth(x == y);
    case 11: return truth(x < y);
    case 12: return truth(x <= y);
    case 13: return truth(x > y);
    case 14: return truth(x >= y);
    case 15: return truth(x != y);
    case 20: return number(x + y);
    case 21: return number(x - y);
    case 30: return number(x * y);
    case 31:
        if (y == 0)
            Fail(x == 0 ? "Invalid floating point operation" : "Floating point division by zero");
        return number(x / y);
    case 32:
    case 33: {
        const qint64 a = Trunc(x);
        const qint64 b = Trunc(y);
        // Tested after truncation, so a divisor of 0.5 is a division by zero as well.
        if (b == 0)
            Fail("Division by zero");
        // The quotient would be 2^63, one more than the type holds, and C++ leaves both operations
        // undefined here. The remainder is 0, so only DIV is a fault.
        if (a == std::numeric_limits<qint64>::min() && b == -1) {
            if (OperationCode(op) == 32)
                return "0";
            Fail("Integer overflow");
        }
        // The remainder takes the sign of the left operand: -7 MOD 3 is -1. Whole results are
        // written in full, not cut to 15 digits.
        return QByteArray::number(OperationCode(op) == 32 ? a % b : a / b);
    }
    case 40: return power();
    case 91: return QByteArray::number(Trunc(x) | Trunc(y));
    case 92: return QByteArray::number(Trunc(x) & Trunc(y));
    // Inverts all 64 bits, unlike NOT: 0 gives -1.
    case 93: return QByteArray::number(~Trunc(x));
    case 50: {
        const QByteArray name = op.toUpper();
        if (name == "EXPXY")
            return power();
        if (name == "SQR")
            return number(x * x);
        if (name == "SQRT") {
            if (x < 0)
                Fail("Invalid floating point operation");
            return number(std::sqrt(x));
        }
        return left;
    }
    default: return left;
    }
}

void TXAEvalEngine::StripColons(QList<QByteArray>& items)
{
    for (QByteArray& item : items)
        if (item.startsWith(':'))
            item.remove(0, 1);
}

// Goes from the last item to the first, so the operands behind an operator are already values when
// it is reached. + 4 * 3 2 becomes + 4 6 and then 10. An operator with too few operands is left in
// place.
QByteArray TXAEvalEngine::Reduce(QList<QByteArray>& L) const
{
    int i = L.size();
    while (L.size() >= 2 && i > 0) {
        --i;
        const QByteArray op = L.at(i).toUpper();
        const int last = L.size() - 1;
        if (Pos(op, kBinaryItems) > 0 && i + 2 <= last) {
            // The right operand comes first in the list: 8-3 is stored as - 3 8.
            const QByteArray value = ApplyOperator(L.at(i), L.at(i + 2), L.at(i + 1));
            L.remove(i, 3);
            L.insert(i, value);
        }
        // last was taken before the step above could shorten L, so the size is checked again.
        if (Pos(op, kUnaryItems) > 0 && i + 1 <= last && i + 1 < L.size()) {
            const QByteArray value = ApplyOperator(op, L.at(i + 1), "0");
            L.remove(i, 2);
            L.insert(i, value);
        }
    }
    // A lone operand never enters the loop and is returned as written: "007" stays "007".
    return L.isEmpty() ? QByteArray() : L.first();
}

bool TXAEvalEngine::Evaluate()
{
    result.clear();
    error.clear();
    // False with an empty error means there was nothing to evaluate; an arithmetic fault gives
    // false with a message.
    if (expression.isEmpty())
        return false;
    // A carriage return marks an expression that is already converted, such as one left by an
    // earlier call, and converting it again would spoil the order.
    if (!expression.contains('\r'))
        expression = ToPostfix(SpaceTokens(expression));

    QList<QByteArray> items;
    QByteArray rest = expression;
    while (!rest.isEmpty()) {
        items.append(TextBeforeChar(rest, '\r'));
        rest = TextAfterChar(rest, '\r');
    }
    // Must come before Reduce, since ToNumber reads ":5" as 0.
    StripColons(items);
    try {
        result = Reduce(items);
    } catch (const ArithmeticFault& fault) {
        result.clear();
        error = fault.message;
        return false;
    }
    // Also reached without any items: an expression of blanks or "()" gives true with an empty
    // result.
    return true;
}

}  // namespace lang
