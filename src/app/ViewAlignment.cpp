/*
 * Holds guarded pointers to views that implement ViewAlignment and passes the main window's resize
 * work on to each of them. add drops nulls, non-implementers and repeats. Destroyed views leave
 * null pointers: isEmpty and both loops skip them, and remove sweeps them out. sizingCommandFor
 * turns a window-state change into the command to send.
 */
#include "app/ViewAlignment.h"

namespace tramelo {

void AlignedViews::add(QObject *view)
{
    if (!view || !dynamic_cast<ViewAlignment *>(view))
        return;
    for (const QPointer<QObject> &p : m_views)
        if (p == view)
            return;
    m_views.append(view);
}

void AlignedViews::remove(QObject *view)
{
    // Besides the given view, this also purges every pointer already nulled by a destroyed view.
    m_views.removeIf([view](const QPointer<QObject> &p) { return p.isNull() || p == view; });
}

bool AlignedViews::isEmpty() const
{
    for (const QPointer<QObject> &p : m_views)
        if (!p.isNull())
            return false;
    return true;
}

void AlignedViews::realignAll()
{
    // A view may be destroyed by what another one does; re-check each.
    const QList<QPointer<QObject>> views = m_views;
    // Walks a copy, so an add or remove made during a call does not alter the list being iterated.
    // Null pointers fail the cast and are skipped.
    for (const QPointer<QObject> &p : views)
        if (auto *v = dynamic_cast<ViewAlignment *>(p.data()))
            v->realignPanels();
}

void AlignedViews::restoreAll()
{
    const QList<QPointer<QObject>> views = m_views;
    for (const QPointer<QObject> &p : views)
        if (auto *v = dynamic_cast<ViewAlignment *>(p.data()))
            v->restoreTreeLayout();
}

// Worked cases: normal→maximised gives Maximise; maximised→normal gives Restore;
// minimised→maximised gives Restore; anything→minimised gives None; normal→normal gives None.
SizingCommand sizingCommandFor(Qt::WindowStates before, Qt::WindowStates after)
{
    const bool wasMax = before.testFlag(Qt::WindowMaximized);
    const bool wasMin = before.testFlag(Qt::WindowMinimized);
    const bool isMax = after.testFlag(Qt::WindowMaximized);
    const bool isMin = after.testFlag(Qt::WindowMinimized);
    if (isMin)
        return SizingCommand::None;
    if (isMax && !wasMax && !wasMin)
        return SizingCommand::Maximise;
    // Coming back from minimised, to whatever size, is a restore.
    if (wasMin || (wasMax && !isMax))
        return SizingCommand::Restore;
    return SizingCommand::None;
}

} // namespace tramelo
