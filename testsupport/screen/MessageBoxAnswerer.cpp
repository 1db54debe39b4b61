/*
 * Puts a scripted callback in place of the platform's message boxes; the destructor installs an
 * empty one. Answers and the log of questions share one locked state.
 */
#include "testsupport/screen/MessageBoxAnswerer.h"

#include "platform/gui/MessageBox.h"

namespace testsupport {

struct MessageBoxAnswerer::State {
    mutable std::mutex lock;
    QList<int> answers;
    QList<Question> asked;
};

MessageBoxAnswerer::MessageBoxAnswerer(QList<int> answers) : state_(std::make_shared<State>())
{
    state_->answers = std::move(answers);
    // Weak, so a callback outliving the object finds no state and answers IDOK.
    std::weak_ptr<State> weak = state_;
    platform::SetMessageBoxAnswerer([weak](const QString& text, const QString& caption, unsigned flags) {
        const auto state = weak.lock();
        if (!state)
            return platform::IDOK;
        std::lock_guard g(state->lock);
        state->asked.append({text, caption, flags});
        if (state->answers.isEmpty())
            return platform::IDOK;
        // Answers {6, 7} give three boxes 6, 7, 7.
        return state->answers.size() > 1 ? state->answers.takeFirst() : state->answers.front();
    });
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    platform::SetMessageBoxAnswerer({});
}

QList<MessageBoxAnswerer::Question> MessageBoxAnswerer::Asked() const
{
    std::lock_guard g(state_->lock);
    return state_->asked;
}

}  // namespace testsupport
