-- Drives one Ardour session for the DAW tests, headless on the dummy audio
-- backend. The test passes everything through the environment:
--   VOCALYNX_SESSION_DIR, VOCALYNX_SESSION_NAME  the session
--   VOCALYNX_EXPORT_DIR                          where exports go
--   VOCALYNX_RANGE_END                           last sample of every export
--   VOCALYNX_STEPS                               comma-separated steps:
--     create              a new session with the six test tracks
--     load                open the saved session
--     export:<pass>       export each track alone as <pass>-<track>.wav
--     bypass:on|off       the host's bypass of every Vocalynx insert
--     preset:<label>      load that preset into every Vocalynx insert
--     report:<pass>       print what Ardour's controls read
--     save                save the session
-- Each line the test reads starts with a word and a colon.
io.stdout:setvbuf ("no")

local dir = assert (os.getenv ("VOCALYNX_SESSION_DIR"))
local name = assert (os.getenv ("VOCALYNX_SESSION_NAME"))
local exportDir = os.getenv ("VOCALYNX_EXPORT_DIR")
local rangeEnd = tonumber (os.getenv ("VOCALYNX_RANGE_END") or "0")
local presetUuid = "5f1c9a52-8d3e-4b7a-9c61-2e0f4d8b7a10"

local formats = { { "Dry", nil }, { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }
local kinds = { { "Mono", 1 }, { "Stereo", 2 } }

-- The peer on a mono track of its own, when x42-plugins is installed.
local peerName, peerTrack = "x42-Autotune", "PeerMono"

local function startEngine ()
	local backend = assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
	backend:set_device_name ("Silence")
	backend:set_sample_rate (48000)
	backend:set_buffer_size (512)
	assert (AudioEngine:start (false) == 0, "the audio engine did not start")
end

local function vocalynxOf (track)
	local processor = track:nth_plugin (0)
	if processor:isnil () or track:name () == peerTrack then
		return nil
	end
	return processor
end

local function create ()
	assert (create_session (dir, name, 48000), "the session was not created")
	for _, kind in ipairs (kinds) do
		for _, format in ipairs (formats) do
			local trackName = format[1] .. kind[1]
			local track = Session:new_audio_track (kind[2], 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
			if format[2] then
				local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vocalynx", format[2], "")
				assert (not plugin:isnil (), "Ardour does not know Vocalynx as " .. format[1])
				assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "Vocalynx was not inserted on " .. trackName)
				print ("latency:" .. trackName .. ":" .. plugin:signal_latency ())
				print ("inputs:" .. trackName .. ":" .. plugin:to_insert ():input_streams ():n_audio ())
			end
		end
	end

	local peer = ARDOUR.LuaAPI.new_plugin (Session, peerName, ARDOUR.PluginType.LV2, "")
	if not peer:isnil () then
		local track = Session:new_audio_track (1, 2, nil, 1, peerTrack, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
		assert (track:add_processor_by_index (peer, 0, nil, true) == 0, "the peer was not inserted")
		print ("peer:" .. peerTrack)
	end
end

local function load ()
	assert (load_session (dir, name), "the session did not load")
end

-- Unpanned, every track's channels reach the master bus as they are, so the
-- exports compare a track with the input at unity.
local function unpanned ()
	for track in Session:get_tracks ():iter () do
		track:panner_shell ():set_bypassed (true)
	end
end

local function soloOnly (name)
	for track in Session:get_tracks ():iter () do
		track:solo_control ():set_value (track:name () == name and 1 or 0, PBD.GroupControlDisposition.NoGroup)
	end
end

local function export (pass)
	unpanned ()
	for track in Session:get_tracks ():iter () do
		soloOnly (track:name ())
		ARDOUR.LuaAPI.usleep (50000)
		local job = Session:simple_export ()
		job:set_folder (exportDir)
		job:set_name (pass .. "-" .. track:name ())
		job:set_range (0, rangeEnd)
		assert (job:set_preset (presetUuid), "the export preset is missing")
		assert (job:run_export (), "the export of " .. track:name () .. " failed")
		print ("exported:" .. pass .. "-" .. track:name ())
	end
	soloOnly ("")
end

local function eachVocalynx (action)
	for track in Session:get_tracks ():iter () do
		local processor = vocalynxOf (track)
		if processor then
			action (track, processor)
		end
	end
end

local function bypass (on)
	eachVocalynx (function (_, processor)
		processor:to_insert ():enable (not on)
	end)
	ARDOUR.LuaAPI.usleep (100000)
end

local function preset (label)
	eachVocalynx (function (track, processor)
		local plugin = processor:to_insert ():plugin (0)
		local record = plugin:preset_by_label (label)
		assert (record and plugin:load_preset (record), "no preset '" .. label .. "' on " .. track:name ())
	end)
	ARDOUR.LuaAPI.usleep (200000)
end

-- VST3 parameters are the plug-in's own, read by index in normalised values;
-- LV2 parameters are properties, read from the controls Ardour keeps for them.
local function report (pass)
	ARDOUR.LuaAPI.usleep (300000)
	eachVocalynx (function (track, processor)
		local insert = processor:to_insert ()
		if track:name ():find ("VST3") then
			for index = 0, insert:plugin (0):parameter_count () - 1 do
				local ok = false
				print ("control:" .. pass .. ":" .. track:name () .. ":" .. index .. ":" .. ARDOUR.LuaAPI.get_processor_param (processor, index, ok))
			end
		else
			local automatable = insert:to_automatable ()
			for parameter in automatable:all_automatable_params ():iter () do
				local control = automatable:automation_control (parameter, false)
				if not control:isnil () and control:name ():find ("^property%-") then
					local id = control:name ():match (":([%w]+)$") or control:name ()
					print ("control:" .. pass .. ":" .. track:name () .. ":" .. id .. ":" .. control:get_value ())
				end
			end
		end
	end)
end

local function save ()
	Session:save_state ("", false, false, false, false, false)
end

startEngine ()
for step in string.gmatch (assert (os.getenv ("VOCALYNX_STEPS")), "[^,]+") do
	local verb, argument = step:match ("^([^:]+):?(.*)$")
	if verb == "create" then
		create ()
	elseif verb == "load" then
		load ()
	elseif verb == "export" then
		export (argument)
	elseif verb == "bypass" then
		bypass (argument == "on")
	elseif verb == "preset" then
		preset (argument)
	elseif verb == "report" then
		report (argument)
	elseif verb == "save" then
		save ()
	else
		error ("unknown step " .. step)
	end
end
close_session ()
print ("done:")
