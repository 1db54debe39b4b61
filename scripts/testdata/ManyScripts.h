#pragma once
// Script files written as text from one saved template, so that tests can make thousands of them
// in moments: each a page line and sub-script lines.
#include "scripts/VorlaneScriptEngine.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class ManyScripts {
public:
    explicit ManyScripts(const QString& folder) : folder_(folder)
    {
        tVorlaneScript script;
        auto page = std::make_unique<TVorlaneScriptLine>();
        page->SetPageID(QStringLiteral("PAGEMARK"));
        script.AddLine(std::move(page));
        auto sub = std::make_unique<TVorlaneScriptLine>();
        sub->SetSubScript(QStringLiteral("SUBMARK"));
        script.AddLine(std::move(sub));
        const QString file = folder + QStringLiteral("/template.vls.txt");
        EXPECT_TRUE(script.SaveToFile(file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const qsizetype first = text.indexOf("<line ");
        const qsizetype second = text.indexOf("<line ", first + 1);
        const qsizetype end = text.indexOf("</script>");
        head_ = text.left(first);
        pageLine_ = text.mid(first, second - first);
        subLine_ = text.mid(second, end - second);
        tail_ = text.mid(end);
        f.close();
        QFile::remove(file);
    }
    // A script of a page line (none when page is empty) and then the sub-script lines. Names
    // are plain ASCII; only their dots need encoding.
    void Write(const QString& name, const QString& page, const QStringList& subs) const
    {
        QByteArray text = head_;
        if (!page.isEmpty())
            text += QByteArray(pageLine_).replace("PAGEMARK", page.toLatin1());
        for (const QString& sub : subs)
            text += QByteArray(subLine_).replace("SUBMARK", QByteArray(sub.toLatin1()).replace(".", "%2E"));
        text += tail_;
        QFile f(folder_ + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A script of count page lines naming the pages prefix0, prefix1...; tail holds what follows
    // the lines (the script's settings), as written, or the template's when empty.
    void WritePages(const QString& name, const QString& prefix, int count, const QByteArray& tail = {}) const
    {
        QByteArray text = head_;
        text.reserve(head_.size() + qsizetype(count) * (pageLine_.size() + 8) + tail_.size());
        const qsizetype mark = pageLine_.indexOf("PAGEMARK");
        const QByteArray before = pageLine_.left(mark), after = pageLine_.mid(mark + 8);
        const QByteArray stem = prefix.toLatin1();
        for (int i = 0; i < count; ++i)
            text += before + stem + QByteArray::number(i) + after;
        text += tail.isEmpty() ? tail_ : tail;
        QFile f(folder_ + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // What follows the lines in the template: the end of the lines and the script's settings.
    QByteArray Tail() const { return tail_; }

private:
    QString folder_;
    QByteArray head_, pageLine_, subLine_, tail_;
};
