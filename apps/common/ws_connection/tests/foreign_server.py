"""A server on the websockets library, for the tests. It prints what it receives, and obeys one command a line.

Usage: foreign_server.py [CERTIFICATE_AND_KEY]
"""

import asyncio
import http
import ssl
import sys

import websockets
from websockets.frames import OP_CLOSE, OP_PONG

newest = None


def report(*words):
    print(*words, flush=True)


class Protocol(websockets.WebSocketServerProtocol):
    async def process_request(self, path, headers):
        if path.startswith("/forbidden"):
            return http.HTTPStatus.FORBIDDEN, [], b""

    async def read_frame(self, max_size):
        frame = await super().read_frame(max_size)
        if frame.opcode == OP_PONG:
            report("pong", frame.data.decode())
        return frame


async def serve(client):
    global newest
    newest = client
    report("open", client.path, client.request_headers["Host"], *sorted(client.request_headers))
    try:
        async for text in client:
            report("text", text)
    except websockets.ConnectionClosed:
        pass
    report("closed", client.close_code)


async def obey(command, text):
    if command == "text":
        await newest.send(text)
    elif command == "binary":
        await newest.send(text.encode())
    elif command == "fragments":
        await newest.send(text.split("|"))
    elif command == "ping":
        await newest.ping(text)
    elif command == "close":
        await newest.close()
    elif command == "close-and-freeze":
        newest.transport.pause_reading()
        newest.write_frame_sync(True, OP_CLOSE, b"")
    elif command == "drop":
        newest.transport.abort()
    else:
        raise ValueError(command)


async def main():
    tls = None
    if len(sys.argv) > 1:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[1])
        tls.sni_callback = lambda connection, name, context: report("server name", name)
    headers = [("X-Twice", "1"), ("X-Once", "1"), ("X-Twice", "2")]
    async with websockets.serve(
        serve, "127.0.0.1", 8182, ssl=tls, create_protocol=Protocol, ping_interval=None, extra_headers=headers
    ):
        report("listening")
        while line := await asyncio.to_thread(sys.stdin.readline):
            command, _, text = line.rstrip("\n").partition(" ")
            await obey(command, text)


asyncio.run(main())
