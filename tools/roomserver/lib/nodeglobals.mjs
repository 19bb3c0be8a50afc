// What LiveKit's browser client expects of its surroundings, on Node:
// WebRTC from @roamhq/wrtc, WebSocket from ws, and a navigator. Import this
// before livekit-client.
import wrtc from '@roamhq/wrtc';
import WebSocket from 'ws';

for (const name of [
    'RTCPeerConnection',
    'RTCSessionDescription',
    'RTCIceCandidate',
    'MediaStream',
    'MediaStreamTrack',
    'RTCRtpSender',
    'RTCRtpReceiver',
    'RTCRtpTransceiver',
    'RTCDataChannel',
]) {
    if (wrtc[name] && !globalThis[name]) globalThis[name] = wrtc[name];
}
if (!globalThis.WebSocket) globalThis.WebSocket = WebSocket;
if (!globalThis.navigator) {
    Object.defineProperty(globalThis, 'navigator', { value: {}, configurable: true, writable: true });
}
const nav = globalThis.navigator;
if (!nav.userAgent) Object.defineProperty(nav, 'userAgent', { value: `Node.js/${process.versions.node}`, configurable: true });
if (!nav.mediaDevices) {
    Object.defineProperty(nav, 'mediaDevices', {
        value: {
            getUserMedia: () => Promise.reject(new Error('no capture devices here')),
            enumerateDevices: () => Promise.resolve([]),
            addEventListener() {},
            removeEventListener() {},
        },
        configurable: true,
    });
}

// wrtc's tracks lack the constraint methods a browser's have.
const trackProto = wrtc.MediaStreamTrack.prototype;
if (!trackProto.getConstraints) trackProto.getConstraints = function getConstraints() { return {}; };
if (!trackProto.getSettings) trackProto.getSettings = function getSettings() { return {}; };
if (!trackProto.applyConstraints) trackProto.applyConstraints = function applyConstraints() { return Promise.resolve(); };
if (!trackProto.getCapabilities) trackProto.getCapabilities = function getCapabilities() { return {}; };

