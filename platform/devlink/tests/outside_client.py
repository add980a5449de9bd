"""Speaks to devlinkd through a websocket library that shares nothing with it."""

import asyncio
import json

import websockets

URL = "ws://127.0.0.1:8182/zub/api"


class PingWatcher(websockets.WebSocketClientProtocol):
    pings_seen = 0

    async def pong(self, data=b""):
        self.pings_seen += 1
        await super().pong(data)


async def refusal(url, **options):
    try:
        async with websockets.connect(url, **options):
            return None
    except websockets.InvalidStatusCode as error:
        return error.status_code


async def receive(socket, kind):
    frame = json.loads(await socket.recv())[kind]
    if kind != "field":
        assert set(frame["error"]) == {"code", "hint", "text"}, frame
        assert set(frame["version"]) == {"major", "minor", "text"}, frame
    return frame


async def send(socket, **request):
    await socket.send(json.dumps({"request": {"_app_query_id": "7", **request}}))


async def call(socket, **request):
    await send(socket, **request)
    response = await receive(socket, "response")
    assert response["error"]["code"] == "0", response
    assert response["request"]["_app_query_id"] == "7" and response["request"]["command"] == request["command"]
    return response


async def handshakes():
    assert await refusal(URL, origin="http://localhost") == 403
    assert await refusal(URL + "2") == 404
    assert await refusal(URL + "?uiYTpi") is None


async def bad_frames(socket):
    shapes = [
        5,
        {},
        {"command": "Dance"},
        {"command": "SetValue", "id": "7"},
        {"command": "SetValue", "id": "7", "value": 1},
        {"command": "GetValue", "id": "-7"},
        {"command": "GetValue", "id": "4294967296"},
        {"command": "GetValue", "urn": "urn:nothing"},
        {"command": "GetAppValue", "appName": [], "key": {}},
        {"command": "SetConfiguration", "object": {"id": "7", "parameters": {"set": "s"}}},
        {"command": "SetConfiguration", "object": {"id": "7", "enabled": "true", "metadata": [{"key": "k"}, {}]}},
        {"command": "SetDeviceConfig", "ipc": {"SyslogSeverity": "loud"}},
    ]
    for frame in ["", "{", "[]", "[" * 100000, b"\xff\x00"] + [json.dumps({"request": shape}) for shape in shapes]:
        await socket.send(frame)
        error = (await receive(socket, "response"))["error"]
        assert error["code"] in ("400", "404") and error["hint"], (frame[:80], error)

    untouched = (await call(socket, command="GetConfiguration", object={"id": "7"}))["object"]
    assert untouched["enabled"] == "false" and untouched["metadata"] == []


async def an_application(socket):
    await call(socket, command="RegisterApplication", applicationId="App", applicationType="field", instanceId="1")
    ipc = (await call(socket, command="GetDeviceConfig", ipc="true"))["deviceConfig"]["ipc"]
    assert set(ipc) == {"DeviceName", "ManufacturerId", "DeviceId", "SyslogSeverity", "IpAddress"}

    for urn in ["urn:zub:chn::FloorCall", f"urn:zub:chn:{ipc['ManufacturerId']}{ipc['DeviceId']}:Call-Book"]:
        channel = (await call(socket, command="GetConfiguration", object={"urn": urn}))["object"]
        assert set(channel) == {"enabled", "id", "name", "displayName", "urn", "metadata", "parameters"}

    await call(socket, command="SetConfiguration", object={"id": "8", "enabled": "true"})
    await send(socket, command="SetValue", id="8", value="1")
    assert set((await receive(socket, "field"))["write"]) == {"id", "urn", "value", "triggerId", "valueInternal"}
    assert set((await receive(socket, "event"))["value"]) == {"id", "urn", "new", "old", "state", "source"}
    await receive(socket, "response")

    await send(socket, command="SetDeviceConfig", ipc={"SyslogSeverity": "7"})
    assert (await receive(socket, "event"))["configuration"] == {"what": "Logging", "level": 7}
    await receive(socket, "response")


async def main():
    await handshakes()
    async with websockets.connect(URL, create_protocol=PingWatcher) as socket:
        await bad_frames(socket)
        await an_application(socket)
        while socket.pings_seen < 2:
            await asyncio.sleep(0.05)

        await send(socket, command="Shutdown")
        assert (await receive(socket, "event"))["type"] == "Shutdown"
        await receive(socket, "response")
        await socket.wait_closed()


asyncio.run(main())
