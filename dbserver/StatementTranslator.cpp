#include "dbserver/StatementTranslator.h"

#include <QByteArrayView>

namespace dbserver {

namespace {

enum class TokenType { Space, Word, DoubleQuoted, Quoted, Other, Semicolon };

struct Token {
    TokenType type;
    qsizetype begin;
    qsizetype end;
    QByteArray upper;  // Word: the word in capitals
    QByteArray value;  // DoubleQuoted: decoded value; Quoted with ` or [: the bare name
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

// Splits the text the way SQLite reads it, so that whatever is copied through unchanged keeps
// its meaning; only the client's double-quoted tokens are set apart.
bool Tokenise(const QByteArray& text, std::vector<Token>& tokens, QByteArray& error)
{
    const char* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) {
            error = "Unexpected NUL byte outside a quoted value";
            return false;
        }
        if (IsSpace(static_cast<char>(c))) {
            while (i < n && IsSpace(s[i]))
                ++i;
            tokens.push_back({TokenType::Space, start, i, {}, {}});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            tokens.push_back({TokenType::Space, start, i, {}, {}});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const qsizetype close = text.indexOf("*/", i + 2);
            if (close < 0) {
                error = "Unterminated comment";
                return false;
            }
            i = close + 2;
            tokens.push_back({TokenType::Space, start, i, {}, {}});
        } else if (c == '"') {
            // A backslash escapes the next byte; a doubled quote stands for one quote.
            ++i;
            QByteArray value;
            qsizetype runStart = i;
            for (;;) {
                if (i >= n) {
                    error = "Unterminated quoted value";
                    return false;
                }
                if (s[i] == '\\' && i + 1 < n) {
                    i += 2;
                } else if (s[i] == '"') {
                    value += DecodeClientEscapes(s + runStart, i - runStart);
                    if (i + 1 < n && s[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        runStart = i;
                        continue;
                    }
                    ++i;
                    break;
                } else {
                    ++i;
                }
            }
            tokens.push_back({TokenType::DoubleQuoted, start, i, {}, value});
        } else if (c == '\'' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            ++i;
            QByteArray bare;
            for (;;) {
                if (i >= n) {
                    error = "Unterminated quoted text";
                    return false;
                }
                if (s[i] == close) {
                    // A doubled quote stands for itself; brackets have no escape.
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        bare.append(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (s[i] == 0) {
                    error = "Unexpected NUL byte outside a quoted value";
                    return false;
                }
                bare.append(s[i++]);
            }
            tokens.push_back({TokenType::Quoted, start, i, {}, c == '\'' ? QByteArray() : bare});
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            tokens.push_back({TokenType::Word, start, i, text.mid(start, i - start).toUpper(), {}});
        } else if (c >= '0' && c <= '9') {
            while (i < n && (IsWordChar(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            tokens.push_back({TokenType::Other, start, i, {}, {}});
        } else if (c == ';') {
            ++i;
            tokens.push_back({TokenType::Semicolon, start, i, {}, {}});
        } else {
            ++i;
            tokens.push_back({TokenType::Other, start, i, {}, {}});
        }
    }
    return true;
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
        name = t.value;
    else if (t.type == TokenType::Quoted && text.at(t.begin) != '\'')
        name = t.value;
    else
        return false;
    return !name.isEmpty() && !name.contains('\0');
}

bool IsNameKeyword(const QByteArray& w)
{
    return w == "FROM" || w == "INTO" || w == "TABLE" || w == "UPDATE" || w == "JOIN" || w == "INDEX";
}

}  // namespace

QByteArray DecodeClientEscapes(const char* data, qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\\' || i + 1 >= size) {
            out += c;
            continue;
        }
        const char e = data[++i];
        switch (e) {
        case '0': out += '\0'; break;
        case 'b': out += '\t'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'z': out += '\x1a'; break;
        case 's': out += '"'; break;
        case 'q': out += '\''; break;
        default: out += e; break;  // \\ \% \_ \" \' and anything else: the character itself
        }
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
    std::vector<Token> tokens;
    if (!Tokenise(text, tokens, out.error))
        return out;

    // Significant tokens of the first statement; anything but ";" after it is a second statement.
    std::vector<size_t> sig;
    size_t firstSemicolon = tokens.size();
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.type == TokenType::Space)
            continue;
        if (firstSemicolon < tokens.size()) {
            if (t.type != TokenType::Semicolon) {
                out.error = "Only one statement may be sent at a time";
                return out;
            }
            continue;
        }
        if (t.type == TokenType::Semicolon)
            firstSemicolon = k;
        else
            sig.push_back(k);
    }
    if (sig.empty()) {
        out.kind = StatementKind::Empty;
        return out;
    }

    auto word = [&](size_t pos) -> QByteArray {
        return pos < sig.size() && tokens[sig[pos]].type == TokenType::Word ? tokens[sig[pos]].upper : QByteArray();
    };
    auto nameAt = [&](size_t pos) -> bool {
        return pos < sig.size() && NameOf(tokens[sig[pos]], text, out.name);
    };

    const QByteArray first = word(0);
    if (first == "USE") {
        if (sig.size() != 2 || !nameAt(1) || !IsValidDatabaseName(out.name)) {
            out.error = "Incorrect database name";
            return out;
        }
        out.kind = StatementKind::Use;
        return out;
    }
    if (first == "CREATE" && (word(1) == "DATABASE" || word(1) == "SCHEMA")) {
        size_t at = 2;
        if (word(2) == "IF" && word(3) == "NOT" && word(4) == "EXISTS") {
            out.ifNotExists = true;
            at = 5;
        }
        if (sig.size() != at + 1 || !nameAt(at) || !IsValidDatabaseName(out.name)) {
            out.error = "Incorrect database name";
            return out;
        }
        out.kind = StatementKind::CreateDatabase;
        return out;
    }
    if (first == "SHOW") {
        if (word(1) == "CREATE" && word(2) == "TABLE" && sig.size() == 4 && nameAt(3)) {
            out.kind = StatementKind::ShowCreateTable;
            return out;
        }
        if ((word(1) == "INDEX" || word(1) == "INDEXES" || word(1) == "KEYS") &&
            (word(2) == "FROM" || word(2) == "IN") && sig.size() == 4 && nameAt(3)) {
            out.kind = StatementKind::ShowIndex;
            return out;
        }
        out.error = "Unknown SHOW statement";
        return out;
    }
    if (first == "DROP" && word(1) == "INDEX") {
        // "drop index NAME on TABLE": SQLite's indexes live in one namespace, so the table goes.
        size_t at = 2;
        QByteArray head = "DROP INDEX ";
        if (word(2) == "IF" && word(3) == "EXISTS") {
            head += "IF EXISTS ";
            at = 4;
        }
        if (sig.size() == at + 3 && word(at + 1) == "ON" && nameAt(at)) {
            out.sql = head + QuoteIdentifier(out.name);
            out.name.clear();
            return out;
        }
    }

    // Values where SQLite takes no parameters become literals.
    const bool literals = first == "CREATE" || first == "ALTER" || first == "PRAGMA";
    const size_t last = firstSemicolon < tokens.size() ? firstSemicolon + 1 : tokens.size();
    QByteArray sql;
    sql.reserve(text.size() + 16);
    const Token* prev = nullptr;     // previous significant token
    const Token* prev2 = nullptr;
    const Token* prev3 = nullptr;
    const Token* prev4 = nullptr;
    for (size_t k = 0; k < last; ++k) {
        const Token& t = tokens[k];
        if (t.type == TokenType::DoubleQuoted) {
            bool isName = prev && prev->type == TokenType::Word && IsNameKeyword(prev->upper);
            // TABLE/INDEX IF [NOT] EXISTS "name"
            if (!isName && prev && prev->type == TokenType::Word && prev->upper == "EXISTS") {
                const Token* before = (prev2 && prev2->upper == "NOT") ? prev4 : prev3;
                const Token* ifWord = (prev2 && prev2->upper == "NOT") ? prev3 : prev2;
                isName = ifWord && ifWord->upper == "IF" && before && before->type == TokenType::Word &&
                         (before->upper == "TABLE" || before->upper == "INDEX");
            }
            if (isName) {
                if (t.value.contains('\0')) {
                    out.error = "Incorrect name";
                    return out;
                }
                sql += QuoteIdentifier(t.value);
            } else if (literals) {
                sql += QuoteLiteral(t.value);
            } else {
                out.params.push_back(t.value);
                sql += '?' + QByteArray::number(qulonglong(out.params.size()));
                // Keep a following number from running into the parameter's own.
                if (k + 1 < last && text.at(tokens[k + 1].begin) >= '0' && text.at(tokens[k + 1].begin) <= '9')
                    sql += ' ';
            }
        } else {
            sql.append(text.constData() + t.begin, t.end - t.begin);
        }
        if (t.type != TokenType::Space) {
            prev4 = prev3;
            prev3 = prev2;
            prev2 = prev;
            prev = &t;
        }
    }
    out.sql = sql;
    return out;
}

}  // namespace dbserver
