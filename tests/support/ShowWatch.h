#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace tramelo::test {

// Sees every window of type T the moment it is shown (onShow runs at once,
// while it is being shown) and, when given an action, runs it on the window
// from the event loop right after: the way a test answers a modal window.
template <class T>
class ShowWatch : public QObject {
public:
    explicit ShowWatch(std::function<void(T *)> act = {}) : m_act(std::move(act)) { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;
    std::function<void(T *)> onShow;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *w = qobject_cast<T *>(o);
        if (w && e->type() == QEvent::Show) {
            ++shown;
            if (onShow)
                onShow(w);
            if (m_act) {
                const QPointer<T> p(w);
                QTimer::singleShot(0, w, [this, p] {
                    if (p)
                        m_act(p);
                });
            }
        }
        return false;
    }

private:
    std::function<void(T *)> m_act;
};

} // namespace tramelo::test
