#pragma once
#include <QObject>

#include <functional>

namespace win {
// Virtual key codes, numbered as Windows numbers them, for tables written in those terms.
enum : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
    VK_OEM_OTHER = 0xE5,   // a key with no code of its own here
};
}  // namespace win

namespace platform {

// The virtual key of a Qt key: keypad keys (keypad modifier) give the VK_NUMPAD0.. and keypad
// operator codes, digits and letters their ASCII codes, Enter and Return VK_RETURN.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// A key-down hook over every window of this program: installed as an application-wide event
// filter, it sees each key press once, whichever window has the focus, and always lets the
// event go on. Another program's keystrokes are not ours to read. Main thread only.
class KeyboardHook : public QObject {
public:
    using Handler = std::function<void(int virtualKey)>;
    explicit KeyboardHook(Handler handler);
    ~KeyboardHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

}  // namespace platform
