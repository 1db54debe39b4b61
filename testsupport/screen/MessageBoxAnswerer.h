#pragma once
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace testsupport {

// Answers every platform::MessageBox while it lives, showing nothing, and notes what was asked.
// Answers are given in order; when they run out, the last one repeats (IDOK when none is given).
class MessageBoxAnswerer {
public:
    struct Question {
        QString text;
        QString caption;
        unsigned flags = 0;
    };

    explicit MessageBoxAnswerer(QList<int> answers = {});
    ~MessageBoxAnswerer();  // real boxes again
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    QList<Question> Asked() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
