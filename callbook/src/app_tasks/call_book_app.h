#pragma once

#include "app_config.h"
#include "app_task.h"

namespace callbook {

/// The program's one application task.
class CallBookApp : public oxa::AppTask {
public:
    explicit CallBookApp(oxa::SharedAppConfig app_config) : m_app_config(std::move(app_config)) {}

    void init() override {}
    std::shared_ptr<oxa::WsListener> create_listener(oxa::SharedFlag close_requested) override;

private:
    oxa::SharedAppConfig m_app_config;
};

} // namespace callbook
