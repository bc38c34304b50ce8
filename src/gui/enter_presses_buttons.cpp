#include "gui/enter_presses_buttons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace qvr {

EnterPressesButtons::EnterPressesButtons(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

EnterPressesButtons::~EnterPressesButtons() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled()) return false;
    // Taken here, so a dialog's own Enter handling (its default button) does not press a
    // second one.
    if (!key->isAutoRepeat()) button->click();
    return true;
}

}  // namespace qvr
