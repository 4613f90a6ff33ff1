#include "shell/connectivity.h"

namespace shell {

void ManagerWifi::OnCreate() {
    if (eng::SceneObject* panel = menuNoInternet.get()) panel->SetActive(false);
}

void ManagerWifi::CheckInternet() {
    // The device's own report; no request is sent to test the route.
    if (!eng::Engine::Current().networkReachable())
        internetCounter += eng::Time::deltaTime();
    else
        internetCounter = 0.f;
    if (eng::SceneObject* panel = menuNoInternet.get()) panel->SetActive(internetCounter > kGrace);
}

}  // namespace shell
