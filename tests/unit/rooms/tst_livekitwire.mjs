// Every message, field and enum value of our LiveKit wire subset
// (platform/rooms/livekit_rtc.proto, compiled by protoc into a descriptor
// set) against LiveKit's own published protocol package: the same names,
// numbers, kinds and types, so that a typo in the subset cannot hide.
//
// node --test tst_livekitwire.mjs  with  LIVEKIT_WIRE_DESCRIPTORS=<file.desc>
// and NODE_PATH pointing at tools/roomserver/node_modules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(process.env.NODE_PATH.split(':')[0] + '/');
const { FileDescriptorSet, FieldDescriptorProto_Type: T } = await import(require.resolve('@bufbuild/protobuf'));
const official = await import(require.resolve('@livekit/protocol'));

const set = FileDescriptorSet.fromBinary(readFileSync(process.env.LIVEKIT_WIRE_DESCRIPTORS));
const ours = set.file.find((f) => f.package === 'livekit');

// protobuf-es scalar numbers by descriptor type.
const scalarOf = {
  [T.DOUBLE]: 1, [T.FLOAT]: 2, [T.INT64]: 3, [T.UINT64]: 4, [T.INT32]: 5, [T.FIXED64]: 6, [T.FIXED32]: 7,
  [T.BOOL]: 8, [T.STRING]: 9, [T.BYTES]: 12, [T.UINT32]: 13, [T.SFIXED32]: 15, [T.SFIXED64]: 16,
  [T.SINT32]: 17, [T.SINT64]: 18,
};

function officialType(fullName) {
  // "livekit.LeaveRequest.Action" -> export LeaveRequest_Action
  const local = fullName.replace(/^livekit\./, '').replace(/\./g, '_');
  const type = official[local];
  assert.ok(type, `LiveKit's package has no ${fullName}`);
  return type;
}

function checkEnum(e, prefix) {
  const fullName = `${prefix}.${e.name}`;
  const theirs = officialType(fullName);
  const values = new Map(Object.entries(theirs).filter(([k]) => isNaN(Number(k))).map(([k, v]) => [v, k]));
  for (const v of e.value) {
    assert.ok(values.has(v.number), `${fullName} has no value ${v.number} (${v.name})`);
    assert.equal(values.get(v.number), v.name, `${fullName} value ${v.number}`);
  }
  return e.value.length;
}

function checkMessage(m, prefix) {
  const fullName = `${prefix}.${m.name}`;
  const theirs = officialType(fullName);
  assert.equal(theirs.typeName, fullName);
  let checked = 0;
  for (const f of m.field) {
    const field = theirs.fields.find(f.number);
    assert.ok(field, `${fullName} has no field ${f.number} (${f.name})`);
    const where = `${fullName}.${f.name} (${f.number})`;
    assert.equal(field.name, f.name, `name of ${where}`);
    assert.equal(field.repeated, f.label === 3, `repetition of ${where}`);
    assert.equal(field.oneof?.name, f.oneofIndex === undefined ? undefined : m.oneofDecl[f.oneofIndex].name, `oneof of ${where}`);
    if (f.type === T.MESSAGE) {
      assert.equal(field.kind, 'message', `kind of ${where}`);
      assert.equal('.' + field.T.typeName, f.typeName, `type of ${where}`);
    } else if (f.type === T.ENUM) {
      assert.equal(field.kind, 'enum', `kind of ${where}`);
      assert.equal('.' + field.T.typeName, f.typeName, `type of ${where}`);
    } else {
      assert.equal(field.kind, 'scalar', `kind of ${where}`);
      assert.equal(field.T, scalarOf[f.type], `scalar type of ${where}`);
    }
    ++checked;
  }
  for (const nested of m.nestedType) checked += checkMessage(nested, fullName);
  for (const e of m.enumType) checked += checkEnum(e, fullName);
  return checked;
}

test('the wire subset is part of LiveKit\'s protocol, name for name and number for number', () => {
  assert.ok(ours, 'the descriptor set holds the livekit package');
  assert.ok(ours.messageType.length > 0);
  for (const e of ours.enumType) checkEnum(e, 'livekit');
  for (const m of ours.messageType) checkMessage(m, 'livekit');
});

test('a wrong number or name would be caught', () => {
  // The check itself: a field renamed, renumbered or retyped fails.
  const signal = ours.messageType.find((m) => m.name === 'SignalRequest').clone();
  signal.field.find((f) => f.name === 'leave').number = 9;
  assert.throws(() => checkMessage(signal, 'livekit'));
  const trickle = ours.messageType.find((m) => m.name === 'TrickleRequest').clone();
  trickle.field.find((f) => f.name === 'candidateInit').name = 'candidate_init';
  assert.throws(() => checkMessage(trickle, 'livekit'));
  const mute = ours.messageType.find((m) => m.name === 'MuteTrackRequest').clone();
  mute.field.find((f) => f.name === 'muted').type = T.INT32;
  assert.throws(() => checkMessage(mute, 'livekit'));
});
