#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <Qt>

namespace tramelo {

// What a bid view does when the main window changes size: its filter row sits
// over the columns of its bid tree and has to follow them.
class ViewAlignment {
public:
    virtual ~ViewAlignment() = default;
    // Re-aligns the filter panel, the bid-tree panel and the side panel.
    virtual void realignPanels() = 0;
    // The window came back from maximised or minimised: the tree lists (bid
    // tree, filter row, bid details) lay themselves out at the restored size.
    virtual void restoreTreeLayout() = 0;
};

// The views the main window keeps aligned. Views register themselves as
// QObjects implementing ViewAlignment; a view that is destroyed drops out on
// its own, so replacing the views of a session needs no bookkeeping.
class AlignedViews {
public:
    // Ignores objects that do not implement ViewAlignment and repeats.
    void add(QObject *view);
    void remove(QObject *view);
    bool isEmpty() const;

    void realignAll();
    void restoreAll();

private:
    QList<QPointer<QObject>> m_views;
};

// The sizing commands the window's state change stands for.
enum class SizingCommand { None, Maximise, Restore };
SizingCommand sizingCommandFor(Qt::WindowStates before, Qt::WindowStates after);

} // namespace tramelo
