-- One render through a real host (Debian's Ardour, headless, its "None (Dummy)" backend): a new
-- 48 kHz session with one stereo track, 3.2 s of the backend's noise recorded onto it, the plug-in
-- named by HC_PLUGIN inserted at its defaults (none when HC_PLUGIN is empty), then its session range
-- exported twice as 32-bit float WAV through the preset HC_PRESET: "dry.wav" with the plug-in
-- switched off, "wet.wav" with it on. HC_SESSION names its folder. "RENDERED" is printed last.
local dir = os.getenv("HC_SESSION")
local plugin = os.getenv("HC_PLUGIN") or ""
local preset = os.getenv("HC_PRESET")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Gaussian White Noise")
assert(create_session(dir, "render", 48000), "no new session could be made")

local tracks = Session:new_audio_track(2, 2, nil, 1, "noise", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local insert = nil
if plugin ~= "" then
  local p = ARDOUR.LuaAPI.new_plugin(Session, plugin, ARDOUR.PluginType.LXVST, "")
  assert(not p:isnil(), "plug-in not found: " .. plugin)
  assert(track:add_processor_by_index(p, 0, nil, true), "the plug-in could not be inserted")
  insert = track:nth_plugin(0):to_insert()
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(3200000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(400000)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record(false, false)

local function export(name)
  local ex = Session:simple_export()
  assert(ex:set_preset(preset), "export preset not found")
  ex:set_folder(dir)
  ex:set_name(name)
  assert(ex:run_export(), "the export failed: " .. name)
end

if insert then print("LATENCY " .. tostring(insert:signal_latency())) end
if insert then insert:deactivate() end
export("dry")
if insert then insert:activate() end
export("wet")
print("RENDERED")
close_session()
