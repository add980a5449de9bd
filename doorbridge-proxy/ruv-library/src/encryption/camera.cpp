#include "encryption/camera.h"

#include "encryption/namelist.h"

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x07,
    .check = {.itemCode = 0x06, .idName = "foundCamera", .idTooSmall = "Camera id is to small"},
    .onUpdate = "Do update, clear camera list.",
};

} // namespace

Camera::Camera(Callback onNewCamera) : ListItem(kFormat), m_onNewCamera(std::move(onNewCamera))
{
    TRACE(Debug) << "Create camera object";
}

std::string Camera::toString()
{
    return nameListToString(confirmed());
}

void Camera::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundCamera", answer.Id) << Trace::Value("s_Answer.Text", answer.Text);
    pending[answer.Id] = answer.Text;
}

void Camera::report(List list)
{
    if (m_onNewCamera) {
        for (const auto& [id, name] : list)
            m_onNewCamera(id, name);
    }
}

} // namespace ruv
