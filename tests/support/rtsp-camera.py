#!/usr/bin/python3
# A network camera for tests: GStreamer's RTSP server on 127.0.0.1 sending a blue 160x120 test
# picture, JPEG over RTP, ten times a second, at rtsp://127.0.0.1:PORT/live (any user name and
# password are let in). Prints the port once it listens; ends when its standard input closes, so
# that a test that dies leaves no server behind.
# Usage: rtsp-camera.py PORT   (0: any free port)
import os
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(sys.argv[1])
camera = GstRtspServer.RTSPMediaFactory()
camera.set_launch(
    "( videotestsrc is-live=true pattern=blue"
    " ! video/x-raw,format=I420,width=160,height=120,framerate=10/1"
    " ! jpegenc ! rtpjpegpay name=pay0 pt=26 )")
# Every viewer watches the one picture, as on a camera.
camera.set_shared(True)
server.get_mount_points().add_factory("/live", camera)
if server.attach(None) == 0:
    sys.exit("rtsp-camera: cannot listen on port " + sys.argv[1])
print(server.get_bound_port(), flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
GLib.MainLoop().run()
