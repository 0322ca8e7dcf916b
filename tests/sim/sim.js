#!/usr/bin/env node
// BACnet/IP device simulator for Ostrel's end-to-end tests and benchmarks.
// Built on @bacnet-js/client: the library decodes the requests and encodes the
// values; this file holds the devices, their objects and the faults to play.
// See README.md for the configuration.
'use strict';

const fs = require('fs');
const BACnetClient = require('@bacnet-js/client').default;
const asn1 = require('@bacnet-js/client/dist/lib/asn1');
const npdu = require('@bacnet-js/client/dist/lib/npdu');
const apdu = require('@bacnet-js/client/dist/lib/apdu');
const services = require('@bacnet-js/client/dist/lib/services');
const E = require('@bacnet-js/client/dist/lib/enum');

const T = E.ApplicationTag;
const ARRAY_ALL = E.ASN1_ARRAY_ALL;
const SERVICE_READ_PROPERTY = 12;
const SERVICE_READ_PROPERTY_MULTIPLE = 14;
const SERVICE_WRITE_PROPERTY = 15;
const PROP_PRESENT_VALUE = 85;
const PROP_PRIORITY_ARRAY = 87;
const PROP_RELINQUISH_DEFAULT = 104;
const PROP_ALL = 8;
const PROP_OPTIONAL = 80;
const PROP_REQUIRED = 105;
const PROP_OBJECT_LIST = 76;
const OBJECT_DEVICE = 8;

// ---------------------------------------------------------------------------
// Command line

function usage() {
    return `usage: node sim.js [--config FILE.json] [options]
  --config FILE          devices from a JSON file (see README.md)
  --instance N           one device with this instance (default 1234 when no config)
  --name TEXT            its object name
  --objects LIST         its objects: type:count[,type:count...] e.g. 0:3,3:2,13:1,17:1
  --address A            bind address (default 0.0.0.0)
  --port P               UDP port (default 47808)
  --broadcast A          where I-Ams go (default 255.255.255.255)
  --rpm answer|reject    ReadPropertyMultiple answered or Rejected with reason 9
  --segmentation yes|no  no: answers larger than --max-apdu are Aborted with reason 4
  --max-apdu N           largest APDU answered without segmentation (default 1476)
  --silent               never answer (I-Am included)
  --silent-reads         answer Who-Is, never a read
  --count N              N devices, instances --instance .. --instance+N-1
  --addresses A-B        spread the devices over the addresses A..B (same /24)
  --log FILE             JSON lines of every datagram received and sent
  --ready FILE           written (with "READY") once every socket listens
SIGUSR1 stops all answers, SIGUSR2 resumes them. SIGHUP applies the value changes
listed in the file <config>.changes (see README.md).`;
}

function parseArgs(argv) {
    const args = {};
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        if (!a.startsWith('--')) throw new Error(`unexpected argument ${a}`);
        const key = a.slice(2);
        if (['silent', 'silent-reads', 'help'].includes(key)) {
            args[key] = true;
        } else {
            if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
            args[key] = argv[++i];
        }
    }
    return args;
}

function addressRange(spec) {
    const [from, to] = spec.split('-');
    const a = from.split('.').map(Number);
    const last = to ? Number(to.split('.').pop()) : a[3];
    const out = [];
    for (let n = a[3]; n <= last; n++) out.push(`${a[0]}.${a[1]}.${a[2]}.${n}`);
    return out;
}

function configFromArgs(args) {
    let config = {devices: []};
    if (args.config) config = JSON.parse(fs.readFileSync(args.config, 'utf8'));
    if (args.broadcast) config.broadcast = args.broadcast;
    if (args.log) config.log = args.log;
    if (!args.config || args.instance) {
        const first = Number(args.instance || 1234);
        const count = Number(args.count || 1);
        const addresses = args.addresses ? addressRange(args.addresses) : [args.address || '0.0.0.0'];
        const objects = [];
        if (args.objects) {
            for (const part of args.objects.split(',')) {
                const [type, n] = part.split(':').map(Number);
                for (let k = 1; k <= (n || 1); k++) objects.push({type, instance: k});
            }
        }
        for (let i = 0; i < count; i++) {
            config.devices.push({
                instance: first + i,
                name: args.name ? (count > 1 ? `${args.name} ${i}` : args.name) : `SIM-${first + i}`,
                address: addresses[i % addresses.length],
                port: Number(args.port || 47808),
                rpm: args.rpm || 'answer',
                segmentation: args.segmentation || 'yes',
                maxApdu: Number(args['max-apdu'] || 1476),
                silent: !!args.silent,
                silentReads: !!args['silent-reads'],
                objects,
            });
        }
    }
    return config;
}

// ---------------------------------------------------------------------------
// Values: JSON form -> library application data

function value(v) {
    if (v === null) return {type: T.NULL, value: null};
    if (typeof v === 'boolean') return {type: T.BOOLEAN, value: v};
    if (typeof v === 'string') return {type: T.CHARACTER_STRING, value: v};
    if (typeof v === 'number') return {type: T.REAL, value: v};
    switch (v.type) {
        case 'null': return {type: T.NULL, value: null};
        case 'boolean': return {type: T.BOOLEAN, value: !!v.value};
        case 'unsigned': return {type: T.UNSIGNED_INTEGER, value: v.value};
        case 'signed': return {type: T.SIGNED_INTEGER, value: v.value};
        case 'real': return {type: T.REAL, value: v.value};
        case 'double': return {type: T.DOUBLE, value: v.value};
        case 'enumerated': return {type: T.ENUMERATED, value: v.value};
        case 'string':
            return {type: T.CHARACTER_STRING, value: v.value,
                    encoding: v.latin1 ? E.CharacterStringEncoding.ISO_8859_1 : undefined};
        case 'octets': return {type: T.OCTET_STRING, value: [...Buffer.from(v.value, 'hex')]};
        case 'bits': return {type: T.BIT_STRING, value: bitString(v.value, v.length)};
        case 'objectid': return {type: T.OBJECTIDENTIFIER, value: {type: v.value[0], instance: v.value[1]}};
        case 'date': return {type: T.DATE, value: new Date(v.value)};
        case 'time': return {type: T.TIME, value: new Date(v.value)};
        default: throw new Error(`unknown value type ${JSON.stringify(v)}`);
    }
}

// Bits given as the numbers of the set bits; length = bits used.
function bitString(setBits, length) {
    const bytes = new Array(Math.ceil(length / 8)).fill(0);
    for (const b of setBits) bytes[b >> 3] |= 1 << (b & 7);
    return {bitsUsed: length, value: bytes};
}

function values(v) {
    return Array.isArray(v) ? v.map(value) : [value(v)];
}

// Library application data -> JSON form (the types a write carries).
function jsonValue(app) {
    switch (app.type) {
        case T.NULL: return null;
        case T.BOOLEAN: return {type: 'boolean', value: app.value};
        case T.UNSIGNED_INTEGER: return {type: 'unsigned', value: app.value};
        case T.SIGNED_INTEGER: return {type: 'signed', value: app.value};
        case T.REAL: return {type: 'real', value: app.value};
        case T.DOUBLE: return {type: 'double', value: app.value};
        case T.ENUMERATED: return {type: 'enumerated', value: app.value};
        case T.CHARACTER_STRING: return {type: 'string', value: app.value};
        default: throw new Error(`unsupported written type ${app.type}`);
    }
}

// ---------------------------------------------------------------------------
// Objects and their default properties

const TYPE_NAMES = {0: 'AI', 1: 'AO', 2: 'AV', 3: 'BI', 4: 'BO', 5: 'BV', 13: 'MI', 14: 'MO', 19: 'MV'};

function defaultProperties(type, instance, name) {
    const p = {
        75: {type: 'objectid', value: [type, instance]},
        77: name,
        79: {type: 'enumerated', value: type},
        28: `${name} description`,
    };
    const commandable = [1, 2, 4, 5, 14, 19].includes(type);
    if (type <= 2) {
        p[85] = {type: 'real', value: 20 + instance + 0.5};
        p[117] = {type: 'enumerated', value: 62};
    } else if (type <= 5) {
        p[85] = {type: 'enumerated', value: instance % 2};
        p[4] = 'On';
        p[46] = 'Off';
    } else if ([13, 14, 19].includes(type)) {
        p[85] = {type: 'unsigned', value: 1};
        p[74] = {type: 'unsigned', value: 3};
    }
    if (TYPE_NAMES[type]) {
        p[111] = {type: 'bits', value: [], length: 4};
        p[36] = {type: 'enumerated', value: 0};
        p[81] = false;
        if (type === 0 || type === 3 || type === 13) p[103] = {type: 'enumerated', value: 0};
    }
    if (commandable) {
        p[PROP_PRIORITY_ARRAY] = new Array(16).fill(null);
        p[104] = type <= 2 ? {type: 'real', value: 0} : {type: type <= 5 ? 'enumerated' : 'unsigned', value: type <= 5 ? 0 : 1};
    }
    return p;
}

function deviceProperties(dev) {
    return {
        75: {type: 'objectid', value: [OBJECT_DEVICE, dev.instance]},
        77: dev.name,
        79: {type: 'enumerated', value: OBJECT_DEVICE},
        112: {type: 'enumerated', value: 0},
        121: dev.vendorName || 'Ostrel test simulator',
        120: {type: 'unsigned', value: dev.vendorId ?? 999},
        70: dev.modelName || 'sim.js',
        44: '3.0',
        12: '1.0',
        28: dev.description || `Simulated device ${dev.instance}`,
        98: {type: 'unsigned', value: 1},
        139: {type: 'unsigned', value: 14},
        97: {type: 'bits', value: [12, 14, 15], length: 41},
        96: {type: 'bits', value: [0, 1, 2, 3, 4, 5, 8, 13, 14, 19], length: 60},
        62: {type: 'unsigned', value: dev.maxApdu},
        107: {type: 'enumerated', value: dev.segmentation === 'no' ? 3 : 0},
        11: {type: 'unsigned', value: 3000},
        73: {type: 'unsigned', value: 0},
    };
}

class Device {
    constructor(cfg) {
        this.instance = cfg.instance;
        this.name = cfg.name || `SIM-${cfg.instance}`;
        this.address = cfg.address || '0.0.0.0';
        this.port = cfg.port || 47808;
        this.rpm = cfg.rpm || 'answer';
        this.segmentation = cfg.segmentation === 'no' || cfg.segmentation === 'abort' ? 'no' : 'yes';
        this.maxApdu = cfg.maxApdu || 1476;
        this.silent = !!cfg.silent;
        this.silentReads = !!cfg.silentReads;
        this.readDelayMs = cfg.readDelayMs || 0;  // ReadProperty answered this late
        this.iAmDelayMs = cfg.iAmDelayMs || 0;
        this.faults = cfg.faults || [];
        this.objects = new Map();  // "type:instance" -> {type, instance, props: Map id -> JSON value}
        const devProps = deviceProperties(this);
        Object.assign(devProps, cfg.properties || {});
        this.addObject(OBJECT_DEVICE, this.instance, devProps);
        for (const o of cfg.objects || []) {
            const name = o.name || `${TYPE_NAMES[o.type] || 'OBJ' + o.type}-${o.instance}`;
            const props = defaultProperties(o.type, o.instance, name);
            Object.assign(props, o.properties || {});
            this.addObject(o.type, o.instance, props);
        }
    }
    addObject(type, instance, props) {
        const map = new Map();
        for (const [k, v] of Object.entries(props)) map.set(Number(k), v);
        this.objects.set(`${type}:${instance}`, {type, instance, props: map});
    }
    find(objectId) {
        return this.objects.get(`${objectId.type}:${objectId.instance}`);
    }
    objectList() {
        return [...this.objects.values()].map((o) => ({type: T.OBJECTIDENTIFIER, value: {type: o.type, instance: o.instance}}));
    }
    // Values of one property, or an error {errorClass, errorCode}.
    read(objectId, id, index) {
        const obj = this.find(objectId);
        if (!obj) return {errorClass: 1, errorCode: 31};  // object, unknown-object
        let all;
        if (id === PROP_OBJECT_LIST && obj.type === OBJECT_DEVICE) {
            all = this.objectList();
        } else if (obj.props.has(id)) {
            all = values(obj.props.get(id));
        } else {
            return {errorClass: 2, errorCode: 32};  // property, unknown-property
        }
        if (index === ARRAY_ALL) return {values: all};
        if (index === 0) return {values: [{type: T.UNSIGNED_INTEGER, value: all.length}]};
        if (index > all.length) return {errorClass: 2, errorCode: 42};  // invalid-array-index
        return {values: [all[index - 1]]};
    }
    // WriteProperty: a commandable object's present value goes into its priority
    // array, and the present value becomes the highest-priority entry that is
    // not null, else the relinquish default. Null, or an error {errorClass, errorCode}.
    write(objectId, id, priority, appValues) {
        const obj = this.find(objectId);
        if (!obj) return {errorClass: 1, errorCode: 31};  // object, unknown-object
        const array = obj.props.get(PROP_PRIORITY_ARRAY);
        if (id !== PROP_PRESENT_VALUE || !Array.isArray(array)) {
            return {errorClass: 2, errorCode: 40};  // property, write-access-denied
        }
        if (appValues.length !== 1) return {errorClass: 2, errorCode: 9};  // invalid-data-type
        array[priority - 1] = jsonValue(appValues[0]);
        const active = array.find((v) => v !== null);
        obj.props.set(PROP_PRESENT_VALUE, active !== undefined ? active : obj.props.get(PROP_RELINQUISH_DEFAULT));
        return null;
    }
    propertyIds(objectId) {
        const obj = this.find(objectId);
        if (!obj) return [];
        const ids = [...obj.props.keys()];
        if (obj.type === OBJECT_DEVICE) ids.push(PROP_OBJECT_LIST);
        return ids;
    }
    // The first fault rule that matches a request, or null.
    fault(service, objectId, id) {
        for (const f of this.faults) {
            if (f.service && f.service !== service) continue;
            if (f.object && (f.object[0] !== objectId.type || f.object[1] !== objectId.instance)) continue;
            if (f.property !== undefined && f.property !== id) continue;
            return f;
        }
        return null;
    }
}

// ---------------------------------------------------------------------------
// Answers

// Runs the answer now, or after the device's delay (a device that answers late).
function answerLater(delayMs, answer) {
    if (delayMs > 0) {
        setTimeout(answer, delayMs);
    } else {
        answer();
    }
}

function newBuffer() {
    return {buffer: Buffer.alloc(1600), offset: E.BVLC_HEADER_LENGTH};
}

function npduHeader(buf) {
    npdu.encode(buf, E.NpduControlPriority.NORMAL_MESSAGE, null);
}

class Server {
    constructor(address, port, broadcast, log) {
        this.address = address;
        this.devices = [];
        this.log = log;
        this.client = new BACnetClient({port, interface: address, broadcastAddress: broadcast});
        this.client.on('error', (e) => console.error(`sim ${address}: ${e.message}`));
        const transport = this.client._transport;
        transport.prependListener('message', (msg, from) => this.log({dir: 'rx', at: address, from, hex: msg.toString('hex')}));
        const send = transport.send.bind(transport);
        transport.send = (buffer, offset, receiver) => {
            this.log({dir: 'tx', at: address, to: receiver || broadcast, hex: buffer.subarray(0, offset).toString('hex')});
            send(buffer, offset, receiver);
        };
        this.client.on('whoIs', (c) => this.onWhoIs(c));
        this.client.on('readProperty', (c) => this.onReadProperty(c));
        this.client.on('readPropertyMultiple', (c) => this.onReadPropertyMultiple(c));
        this.client.on('writeProperty', (c) => this.onWriteProperty(c));
        this.listening = new Promise((resolve) => this.client.on('listening', resolve));
    }
    deviceFor(objectId) {
        if (objectId.type === OBJECT_DEVICE) {
            return this.devices.find((d) => d.instance === objectId.instance) ||
                (objectId.instance === 4194303 ? this.devices[0] : undefined);
        }
        return this.devices.find((d) => d.find(objectId)) || this.devices[0];
    }
    onWhoIs(content) {
        if (global.paused) return;
        const low = content.payload?.lowLimit;
        const high = content.payload?.highLimit;
        for (const d of this.devices) {
            if (d.silent) continue;
            if (low !== undefined && high !== undefined && (d.instance < low || d.instance > high)) continue;
            answerLater(d.iAmDelayMs, () => this.sendIAm(d));
        }
    }
    sendIAm(d) {
        const buf = newBuffer();
        npduHeader(buf);
        apdu.encodeUnconfirmedServiceRequest(buf, E.PduType.UNCONFIRMED_REQUEST, E.UnconfirmedServiceChoice.I_AM);
        services.IAm.encode(buf, d.instance, d.maxApdu, d.segmentation === 'no' ? 3 : 0, 999);
        this.client.sendBvlc(null, buf);
    }
    reply(content, device, encodeApdu) {
        const buf = newBuffer();
        npduHeader(buf);
        const start = buf.offset;
        encodeApdu(buf);
        if (buf.offset - start > device.maxApdu && device.segmentation === 'no') {
            this.abort(content, 4);  // segmentation-not-supported
            return;
        }
        this.client.sendBvlc(content.header.sender, buf);
    }
    simplePdu(content, octets) {
        const buf = newBuffer();
        npduHeader(buf);
        for (const o of octets) buf.buffer[buf.offset++] = o;
        this.client.sendBvlc(content.header.sender, buf);
    }
    abort(content, reason) {
        this.simplePdu(content, [0x71, content.invokeId, reason]);
    }
    reject(content, reason) {
        this.simplePdu(content, [0x60, content.invokeId, reason]);
    }
    error(content, service, errorClass, errorCode) {
        const buf = newBuffer();
        npduHeader(buf);
        apdu.encodeError(buf, E.PduType.ERROR, service, content.invokeId);
        asn1.encodeApplicationEnumerated(buf, errorClass);
        asn1.encodeApplicationEnumerated(buf, errorCode);
        this.client.sendBvlc(content.header.sender, buf);
    }
    // Plays a fault rule; true when the request is handled by it.
    playFault(content, service, f) {
        if (!f) return false;
        switch (f.action) {
            case 'drop': return true;
            case 'reject': this.reject(content, f.reason ?? 9); return true;
            case 'abort': this.abort(content, f.reason ?? 4); return true;
            case 'error': this.error(content, service, f.errorClass ?? 2, f.errorCode ?? 32); return true;
            default: throw new Error(`unknown fault action ${f.action}`);
        }
    }
    onReadProperty(content) {
        const {objectId, property} = content.payload;
        const device = this.deviceFor(objectId);
        if (global.paused || !device || device.silent || device.silentReads) return;
        if (this.playFault(content, SERVICE_READ_PROPERTY, device.fault('rp', objectId, property.id))) return;
        const r = device.read(objectId, property.id, property.index);
        if (r.errorClass !== undefined) {
            this.error(content, SERVICE_READ_PROPERTY, r.errorClass, r.errorCode);
            return;
        }
        const answer = () => this.reply(content, device, (buf) => {
            apdu.encodeComplexAck(buf, E.PduType.COMPLEX_ACK, SERVICE_READ_PROPERTY, content.invokeId);
            services.ReadProperty.encodeAcknowledge(buf, objectId, property.id, property.index, r.values);
        });
        answerLater(device.readDelayMs, answer);
    }
    onWriteProperty(content) {
        const {objectId, value} = content.payload;
        const device = this.deviceFor(objectId);
        if (global.paused || !device || device.silent) return;
        if (this.playFault(content, SERVICE_WRITE_PROPERTY, device.fault('wp', objectId, value.property.id))) return;
        const r = device.write(objectId, value.property.id, value.priority, value.value);
        if (r) {
            this.error(content, SERVICE_WRITE_PROPERTY, r.errorClass, r.errorCode);
            return;
        }
        this.client.simpleAckResponse(content.header.sender, SERVICE_WRITE_PROPERTY, content.invokeId);
    }
    onReadPropertyMultiple(content) {
        const specs = content.payload.properties;
        const device = specs.length ? this.deviceFor(specs[0].objectId) : this.devices[0];
        if (global.paused || !device || device.silent || device.silentReads) return;
        if (device.rpm === 'reject') {
            this.reject(content, 9);  // unrecognized-service
            return;
        }
        const first = specs[0] || {objectId: {type: OBJECT_DEVICE, instance: device.instance}, properties: [{id: PROP_ALL}]};
        const f = device.fault('rpm', first.objectId, first.properties[0]?.id);
        if (this.playFault(content, SERVICE_READ_PROPERTY_MULTIPLE, f)) return;
        const results = specs.map((spec) => {
            const out = [];
            for (const p of spec.properties) {
                const ids = [PROP_ALL, PROP_REQUIRED, PROP_OPTIONAL].includes(p.id) ? device.propertyIds(spec.objectId) : [p.id];
                if (!device.find(spec.objectId)) {
                    out.push({property: {id: p.id, index: ARRAY_ALL},
                              value: [{value: {type: 'BacnetError', errorClass: 1, errorCode: 31}}]});
                    continue;
                }
                for (const id of ids) {
                    const index = ids.length > 1 ? ARRAY_ALL : p.index;
                    const r = device.read(spec.objectId, id, index);
                    out.push({property: {id, index},
                              value: r.errorClass !== undefined
                                  ? [{value: {type: 'BacnetError', errorClass: r.errorClass, errorCode: r.errorCode}}]
                                  : r.values});
                }
            }
            return {objectId: spec.objectId, values: out};
        });
        this.reply(content, device, (buf) => {
            apdu.encodeComplexAck(buf, E.PduType.COMPLEX_ACK, SERVICE_READ_PROPERTY_MULTIPLE, content.invokeId);
            services.ReadPropertyMultiple.encodeAcknowledge(buf, results);
        });
    }
}

// Sets property values of running devices, from a JSON list such as
// [{"device": 8, "object": [0, 1], "property": 85, "value": {"type": "real", "value": 20.5}}].
function applyChanges(devices, file) {
    let changes;
    try {
        changes = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (e) {
        console.error(`sim: ${file}: ${e.message}`);
        return;
    }
    for (const c of changes) {
        const device = devices.find((d) => d.instance === c.device);
        const obj = device && device.find({type: c.object[0], instance: c.object[1]});
        if (obj) obj.props.set(Number(c.property), c.value);
    }
}

// ---------------------------------------------------------------------------

async function main() {
    const args = parseArgs(process.argv.slice(2));
    if (args.help) {
        console.log(usage());
        return;
    }
    const config = configFromArgs(args);
    if (!config.devices.length) throw new Error('no devices configured');
    // Written synchronously: a request is in the log before its answer leaves,
    // so a reader never misses a line however loaded the machine is.
    const logFd = config.log ? fs.openSync(config.log, 'a') : null;
    const log = (entry) => {
        if (logFd !== null) fs.writeSync(logFd, JSON.stringify({t: Date.now(), ...entry}) + '\n');
    };
    const broadcast = config.broadcast || '255.255.255.255';
    const servers = new Map();
    for (const cfg of config.devices) {
        const d = new Device(cfg);
        const key = `${d.address}:${d.port}`;
        if (!servers.has(key)) servers.set(key, new Server(d.address, d.port, broadcast, log));
        servers.get(key).devices.push(d);
    }
    // A socket bound to a unicast address does not see broadcasts: one wildcard
    // socket per port hears the Who-Is and the device sockets answer it.
    const ports = new Set([...servers.values()].map((s) => s.devices[0].port));
    for (const port of ports) {
        if (servers.has(`0.0.0.0:${port}`)) continue;
        const all = [...servers.values()].filter((s) => s.devices[0].port === port);
        const listener = new Server('0.0.0.0', port, broadcast, log);
        listener.onWhoIs = (c) => all.forEach((s) => s.onWhoIs(c));
        listener.onReadProperty = () => {};
        listener.onReadPropertyMultiple = () => {};
        listener.onWriteProperty = () => {};
        servers.set(`0.0.0.0:${port}`, listener);
    }
    global.paused = false;
    // With a config, each handled signal adds a line to <config>.ack, so that a
    // test waits for the signal to take effect instead of for a time.
    const ack = (name) => {
        if (args.config) fs.appendFileSync(args.config + '.ack', name + '\n');
    };
    process.on('SIGUSR1', () => { global.paused = true; ack('usr1'); });
    process.on('SIGUSR2', () => { global.paused = false; ack('usr2'); });
    if (args.config) {
        const devices = [...servers.values()].flatMap((s) => s.devices);
        process.on('SIGHUP', () => {
            applyChanges(devices, args.config + '.changes');
            ack('hup');
        });
    }
    const stop = () => {
        for (const s of servers.values()) s.client.close();
        if (logFd !== null) fs.closeSync(logFd);
        process.exit(0);
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
    await Promise.all([...servers.values()].map((s) => s.listening));
    console.log(`READY ${config.devices.length} devices`);
    if (args.ready) fs.writeFileSync(args.ready, `READY ${config.devices.length}\n`);
}

main().catch((e) => {
    console.error(`sim: ${e.message}\n${usage()}`);
    process.exit(2);
});
