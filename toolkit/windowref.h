#pragma once

#include <QPointer>
#include <QWidget>

namespace toolkit {

// A program-wide reference to one window. The first use creates the window from its layout,
// hidden, and runs its Form_Load before the use goes on; a window that was closed and deleted
// is created afresh by the next use.
template <class Window> class WindowRef
{
public:
    Window &get()
    {
        if (!m_window) {
            auto *window = new Window;
            m_window = window;
            window->Form_Load();
        }
        return static_cast<Window &>(*m_window);
    }
    Window &operator*() { return get(); }
    Window *operator->() { return &get(); }

    // The window if it exists, without creating it.
    QWidget *existing() const { return m_window.data(); }
    bool isLoaded() const { return !m_window.isNull(); }

    void unload() { delete m_window.data(); }

private:
    QPointer<QWidget> m_window;
};

} // namespace toolkit
