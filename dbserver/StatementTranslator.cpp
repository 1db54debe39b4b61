#include "dbserver/StatementTranslator.h"

#include <QByteArrayView>

#include <cstring>

namespace dbserver {

namespace {

enum class TokenType { Space, Word, DoubleQuoted, Quoted, Other, Semicolon };

// A token is only its place in the text: nothing is copied or decoded until the token is used,
// so a statement of many small tokens costs no more memory than its own text.
struct Token {
    TokenType type = TokenType::Space;
    qsizetype begin = 0;
    qsizetype end = 0;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsWordChar(unsigned char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

char DecodeEscape(char e)
{
    switch (e) {
    case '0': return '\0';
    case 'b': return '\t';
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'z': return '\x1a';
    case 's': return '"';
    case 'q': return '\'';
    default: return e;  // \\ \% \_ \" \' and anything else: the character itself
    }
}

// Splits the text the way SQLite reads it, so that whatever is copied through unchanged keeps
// its meaning; only the client's double-quoted tokens are set apart.
class Lexer {
public:
    explicit Lexer(const QByteArray& text) : text_(text), s_(text.constData()), n_(text.size()) {}

    // The next token; false at the end of the text or on an error (then error is set).
    bool Next(Token& t, QByteArray& error)
    {
        if (i_ >= n_)
            return false;
        const qsizetype start = i_;
        const unsigned char c = static_cast<unsigned char>(s_[i_]);
        t.begin = start;
        if (c == 0) {
            error = "Unexpected NUL byte outside a quoted value";
            return false;
        }
        if (IsSpace(static_cast<char>(c))) {
            while (i_ < n_ && IsSpace(s_[i_]))
                ++i_;
            t.type = TokenType::Space;
        } else if (c == '-' && i_ + 1 < n_ && s_[i_ + 1] == '-') {
            while (i_ < n_ && s_[i_] != '\n')
                ++i_;
            t.type = TokenType::Space;
        } else if (c == '/' && i_ + 1 < n_ && s_[i_ + 1] == '*') {
            const qsizetype close = text_.indexOf("*/", i_ + 2);
            if (close < 0) {
                error = "Unterminated comment";
                return false;
            }
            i_ = close + 2;
            t.type = TokenType::Space;
        } else if (c == '"') {
            // A backslash escapes the next byte; a doubled quote stands for one quote.
            ++i_;
            for (;;) {
                if (i_ >= n_) {
                    error = "Unterminated quoted value";
                    return false;
                }
                if (s_[i_] == '\\' && i_ + 1 < n_) {
                    i_ += 2;
                } else if (s_[i_] == '"') {
                    if (i_ + 1 < n_ && s_[i_ + 1] == '"') {
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                } else {
                    ++i_;
                }
            }
            t.type = TokenType::DoubleQuoted;
        } else if (c == '\'' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            ++i_;
            for (;;) {
                if (i_ >= n_) {
                    error = "Unterminated quoted text";
                    return false;
                }
                if (s_[i_] == close) {
                    // A doubled quote stands for itself; brackets have no escape.
                    if (close != ']' && i_ + 1 < n_ && s_[i_ + 1] == close) {
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                if (s_[i_] == 0) {
                    error = "Unexpected NUL byte outside a quoted value";
                    return false;
                }
                ++i_;
            }
            t.type = TokenType::Quoted;
        } else if (IsWordStart(c)) {
            while (i_ < n_ && IsWordChar(static_cast<unsigned char>(s_[i_])))
                ++i_;
            t.type = TokenType::Word;
        } else if (c >= '0' && c <= '9') {
            while (i_ < n_ && (IsWordChar(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
                ++i_;
            t.type = TokenType::Other;
        } else if (c == ';') {
            ++i_;
            t.type = TokenType::Semicolon;
        } else {
            ++i_;
            t.type = TokenType::Other;
        }
        t.end = i_;
        return true;
    }

private:
    const QByteArray& text_;
    const char* s_;
    qsizetype n_;
    qsizetype i_ = 0;
};

// The value of a double-quoted token, its escapes decoded.
QByteArray DoubleQuotedValue(const QByteArray& text, const Token& t)
{
    const char* s = text.constData();
    QByteArray out;
    out.reserve(t.end - t.begin - 2);
    for (qsizetype i = t.begin + 1; i < t.end - 1; ++i) {
        if (s[i] == '\\') {
            out += DecodeEscape(s[++i]);
        } else {
            out += s[i];
            if (s[i] == '"')
                ++i;  // the second of a doubled quote
        }
    }
    return out;
}

// The bare name of a `quoted` or [bracketed] token.
QByteArray QuotedName(const QByteArray& text, const Token& t)
{
    const char close = text.at(t.begin) == '[' ? ']' : text.at(t.begin);
    QByteArray out;
    for (qsizetype i = t.begin + 1; i < t.end - 1; ++i) {
        out += text.at(i);
        if (text.at(i) == close)
            ++i;
    }
    return out;
}

// True when the token is the given word (in capitals), without regard to case.
bool IsWord(const QByteArray& text, const Token* t, const char* upper)
{
    if (!t || t->type != TokenType::Word)
        return false;
    const qsizetype len = qsizetype(std::strlen(upper));
    return t->end - t->begin == len && qstrnicmp(text.constData() + t->begin, upper, size_t(len)) == 0;
}

QByteArray QuoteIdentifier(const QByteArray& name)
{
    QByteArray out = "\"";
    for (char c : name) {
        if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    return out + '"';
}

QByteArray QuoteLiteral(const QByteArray& value)
{
    if (value.contains('\0'))
        return "X'" + value.toHex() + "'";
    QByteArray out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out + '\'';
}

// The name a token gives: a bare word, a double-quoted or a `quoted`/[bracketed] name.
bool NameOf(const Token& t, const QByteArray& text, QByteArray& name)
{
    if (t.type == TokenType::Word)
        name = text.mid(t.begin, t.end - t.begin);
    else if (t.type == TokenType::DoubleQuoted)
        name = DoubleQuotedValue(text, t);
    else if (t.type == TokenType::Quoted && text.at(t.begin) != '\'')
        name = QuotedName(text, t);
    else
        return false;
    return !name.isEmpty() && !name.contains('\0');
}

bool IsNameKeyword(const QByteArray& text, const Token* t)
{
    return IsWord(text, t, "FROM") || IsWord(text, t, "INTO") || IsWord(text, t, "TABLE") ||
           IsWord(text, t, "UPDATE") || IsWord(text, t, "JOIN") || IsWord(text, t, "INDEX");
}

// The first significant tokens are all the server's own statements look at.
constexpr int kHeadTokens = 8;

}  // namespace

QByteArray DecodeClientEscapes(const char* data, qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\\' || i + 1 >= size)
            out += c;
        else
            out += DecodeEscape(data[++i]);
    }
    return out;
}

bool IsValidDatabaseName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

TranslatedStatement TranslateStatement(const QByteArray& text)
{
    TranslatedStatement out;

    // First pass: check the whole text and find the first statement's extent, copying nothing.
    // A statement past a limit is refused here, before anything grows with it.
    Token head[kHeadTokens];
    size_t significant = 0;  // of the first statement
    qsizetype tokenCount = 0;
    qsizetype quotedCount = 0;
    qsizetype firstEnd = text.size();  // end of the first statement, its ";" included
    bool semicolonSeen = false;
    bool secondStatement = false;
    bool parameterMark = false;
    {
        Lexer lexer(text);
        Token t;
        while (lexer.Next(t, out.error)) {
            if (t.type == TokenType::Space)
                continue;
            if (++tokenCount > kMaxStatementTokens) {
                out.error = "Statement too long: more than " + QByteArray::number(kMaxStatementTokens) + " tokens";
                return out;
            }
            // Names and literals are counted too: a statement never needs that many of them.
            if (t.type == TokenType::DoubleQuoted && ++quotedCount > kMaxStatementValues) {
                out.error = "Too many values in one statement: more than " + QByteArray::number(kMaxStatementValues);
                return out;
            }
            if (semicolonSeen) {
                if (t.type != TokenType::Semicolon)
                    secondStatement = true;
                continue;
            }
            if (t.type == TokenType::Other && t.end - t.begin == 1 && std::strchr("?:@$#", text.at(t.begin)))
                parameterMark = true;
            if (t.type == TokenType::Semicolon) {
                semicolonSeen = true;
                firstEnd = t.end;
                continue;
            }
            if (significant < kHeadTokens)
                head[significant] = t;
            ++significant;
        }
        if (!out.error.isEmpty())
            return out;
    }
    if (secondStatement) {
        out.error = "Only one statement may be sent at a time";
        return out;
    }
    if (parameterMark) {
        // Values are bound by the order of the client's double-quoted ones; a mark of the
        // client's own would take one of their numbers (and is never bound itself).
        out.error = "Parameter marks are not accepted: values are sent in double quotes";
        return out;
    }
    if (significant == 0) {
        out.kind = StatementKind::Empty;
        return out;
    }

    auto at = [&](size_t pos) -> const Token* { return pos < significant && pos < kHeadTokens ? &head[pos] : nullptr; };
    auto word = [&](size_t pos, const char* upper) { return IsWord(text, at(pos), upper); };
    auto nameAt = [&](size_t pos) -> bool { return at(pos) && NameOf(*at(pos), text, out.name); };

    if (word(0, "USE")) {
        if (significant != 2 || !nameAt(1) || !IsValidDatabaseName(out.name)) {
            out.error = "Incorrect database name";
            return out;
        }
        out.kind = StatementKind::Use;
        return out;
    }
    if (word(0, "CREATE") && (word(1, "DATABASE") || word(1, "SCHEMA"))) {
        size_t pos = 2;
        if (word(2, "IF") && word(3, "NOT") && word(4, "EXISTS")) {
            out.ifNotExists = true;
            pos = 5;
        }
        if (significant != pos + 1 || !nameAt(pos) || !IsValidDatabaseName(out.name)) {
            out.error = "Incorrect database name";
            return out;
        }
        out.kind = StatementKind::CreateDatabase;
        return out;
    }
    if (word(0, "SHOW")) {
        if (word(1, "CREATE") && word(2, "TABLE") && significant == 4 && nameAt(3)) {
            out.kind = StatementKind::ShowCreateTable;
            return out;
        }
        if ((word(1, "INDEX") || word(1, "INDEXES") || word(1, "KEYS")) && (word(2, "FROM") || word(2, "IN")) &&
            significant == 4 && nameAt(3)) {
            out.kind = StatementKind::ShowIndex;
            return out;
        }
        out.error = "Unknown SHOW statement";
        return out;
    }
    if (word(0, "DROP") && word(1, "INDEX")) {
        // "drop index NAME on TABLE": SQLite's indexes live in one namespace, so the table goes.
        size_t pos = 2;
        QByteArray drop = "DROP INDEX ";
        if (word(2, "IF") && word(3, "EXISTS")) {
            drop += "IF EXISTS ";
            pos = 4;
        }
        if (significant == pos + 3 && word(pos + 1, "ON") && nameAt(pos)) {
            out.sql = drop + QuoteIdentifier(out.name);
            out.name.clear();
            return out;
        }
    }
    if (word(0, "BEGIN") && (significant == 1 || (significant == 2 && word(1, "TRANSACTION")))) {
        // A transaction takes the write lock when it starts, so a second one waits there for the
        // first to end (the busy time-out applies); begun deferred, a transaction that reads and
        // then writes would fail at once with "database is locked" when another wrote meanwhile.
        out.sql = "BEGIN IMMEDIATE";
        return out;
    }

    // Without values the first statement goes through as it is (the tokens cover the text). A
    // copy of its own: the text may lie in the connection's input, which the next block reuses.
    if (quotedCount == 0) {
        out.sql = QByteArray(text.constData(), firstEnd);
        return out;
    }
    // Second pass: copy the first statement through, values taken out as parameters, or as
    // literals where SQLite takes no parameters. What lies between two values is copied at once.
    const bool literals = word(0, "CREATE") || word(0, "ALTER") || word(0, "PRAGMA");
    QByteArray sql;
    sql.reserve(firstEnd + 16);
    qsizetype copied = 0;  // the text before this is in sql
    Token recent[4];  // the last significant tokens, most recent first
    int recentCount = 0;
    auto prev = [&](int k) -> const Token* { return k < recentCount ? &recent[k] : nullptr; };
    Lexer lexer(text);
    Token t;
    while (lexer.Next(t, out.error) && t.begin < firstEnd) {
        if (t.type == TokenType::DoubleQuoted) {
            sql.append(text.constData() + copied, t.begin - copied);
            copied = t.end;
            bool isName = IsNameKeyword(text, prev(0));
            // TABLE/INDEX IF [NOT] EXISTS "name"
            if (!isName && IsWord(text, prev(0), "EXISTS")) {
                const bool negated = IsWord(text, prev(1), "NOT");
                const Token* ifWord = negated ? prev(2) : prev(1);
                const Token* before = negated ? prev(3) : prev(2);
                isName = IsWord(text, ifWord, "IF") && (IsWord(text, before, "TABLE") || IsWord(text, before, "INDEX"));
            }
            QByteArray value = DoubleQuotedValue(text, t);
            if (isName) {
                if (value.contains('\0')) {
                    out.error = "Incorrect name";
                    return out;
                }
                sql += QuoteIdentifier(value);
            } else if (literals) {
                sql += QuoteLiteral(value);
            } else {
                out.params.push_back(std::move(value));
                // Numbered in order by SQLite itself (explicit numbers cost it quadratic time).
                sql += '?';
                // Keep a following number from running into the parameter's own.
                if (t.end < firstEnd && text.at(t.end) >= '0' && text.at(t.end) <= '9')
                    sql += ' ';
            }
        }
        if (t.type != TokenType::Space) {
            for (int k = 3; k > 0; --k)
                recent[k] = recent[k - 1];
            recent[0] = t;
            recentCount = qMin(recentCount + 1, 4);
        }
    }
    if (!out.error.isEmpty())
        return out;
    sql.append(text.constData() + copied, firstEnd - copied);
    out.sql = std::move(sql);
    return out;
}

}  // namespace dbserver
