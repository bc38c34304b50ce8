// Enter (or the keypad's Enter) on a focused push button presses it, as Space does, in every
// window of the program: a bench user moving through the buttons with Tab expects it.
#pragma once

#include <QObject>

namespace qvr {

class EnterPressesButtons : public QObject {
public:
    // Watches the whole application while it lives.
    explicit EnterPressesButtons(QObject* parent = nullptr);
    ~EnterPressesButtons() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qvr
