#pragma once
// A session end that comes while the start-up shows a box (a settings report, a question)
// finds nobody there to answer it: from then on until the window stands, that box and each
// later one of the start-up is answered as Escape would (No, or OK), so that the close can
// run and the client ends.

#include <QObject>

class StartUpBoxDismisser : public QObject {
public:
    ~StartUpBoxDismisser() override { stop(); }
    void dismissFromNowOn();
    // The window stands: its boxes are the user's again.
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_watching = false;
};
