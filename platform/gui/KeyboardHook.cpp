#include "platform/gui/KeyboardHook.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace platform {

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return win::VK_NUMPAD0 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk: return win::VK_MULTIPLY;
        case Qt::Key_Plus: return win::VK_ADD;
        case Qt::Key_Comma: return win::VK_SEPARATOR;
        case Qt::Key_Minus: return win::VK_SUBTRACT;
        case Qt::Key_Period: return win::VK_DECIMAL;
        case Qt::Key_Slash: return win::VK_DIVIDE;
        case Qt::Key_Enter: return win::VK_RETURN;
        default: break;
        }
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;   // '0'..'9'
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;   // 'A'..'Z'
    switch (qtKey) {
    case Qt::Key_Space: return win::VK_SPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return win::VK_RETURN;
    case Qt::Key_Shift: return win::VK_SHIFT;
    case Qt::Key_Control: return win::VK_CONTROL;
    case Qt::Key_Alt: return win::VK_MENU;
    case Qt::Key_Escape: return win::VK_ESCAPE;
    case Qt::Key_Tab: return win::VK_TAB;
    case Qt::Key_Backspace: return win::VK_BACK;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return win::VK_F1 + (qtKey - Qt::Key_F1);
    return win::VK_OEM_OTHER;
}

KeyboardHook::KeyboardHook(Handler handler) : handler_(std::move(handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyboardHook::~KeyboardHook()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// Every object of the application passes here, some of classes whose type information their
// library keeps to itself (the web engine's scene items): the sanitizer's type check of the call
// on them cannot tell their type and would report a fault where there is none.
__attribute__((no_sanitize("vptr"))) bool KeyboardHook::eventFilter(QObject* watched, QEvent* event)
{
    // A key event reaches the top-level window first and is then passed on to widgets and
    // their parents; taking it at the window sees every key press exactly once.
    if (event->type() == QEvent::KeyPress && watched && watched->isWindowType() && handler_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        handler_(VirtualKeyFromQt(key->key(), key->modifiers()));
    }
    return false;
}

}  // namespace platform
