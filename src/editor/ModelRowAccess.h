#pragma once

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"

#include <QObject>

namespace tramelo {

// The focused row of an editor's row model, as the payment-terms and
// delivery-period logic reach it. The model may be attached after the
// logic has been created (the editor is built with the logic).
class TModelRowAccess : public QObject, public FocusedRowAccess {
public:
    explicit TModelRowAccess(QObject *parent = nullptr) : QObject(parent) {}

    TBidRowModel *model = nullptr;

    bool hasFocusedRow() const override { return model && model->focusedRow().isValid(); }
    QVariant fieldValue(const QString &name) const override
    {
        return hasFocusedRow() ? model->value(model->focusedRow(), name) : QVariant();
    }
    void setFieldValue(const QString &name, const QVariant &value) override
    {
        if (hasFocusedRow())
            model->setValue(model->focusedRow(), name, value);
    }
};

} // namespace tramelo
