-- Headless session for the VST3 smoke test (run by luasession on the dummy backend): a MIDI track
-- holds the note generator and the instrument, an armed audio track records the instrument's output
-- in real time. Lines starting with "tavik:" are read by vst3_ardour_smoke.sh.
-- Environment: TAVIK_PLUGIN_ID (VST3 class id), TAVIK_PLUGIN_NAME, TAVIK_SESSION_DIR, TAVIK_SECONDS;
-- for the restore test also TAVIK_REOPEN=1 (open the session saved by an earlier run and record a
-- new take with the instrument as the session restored it) and TAVIK_READY_TIMEOUT (how long the
-- restored instrument may take to bring its audio back, a guard against a hang: the transport rolls
-- once it plays the notes it is sent). TAVIK_RATE and TAVIK_PERIOD choose the engine's rate (for a
-- new session) and block size (48000 and the backend's default). With TAVIK_SAVE_WHILE_ROLLING=1 the
-- session is saved (the instrument's state got) a second into the take, while the notes sound, and
-- not again after. The script returns once the take is written and leaves the rest to the runner,
-- which closes the session (deleting the instrument), stops the engine and unloads the plug-ins
-- before it exits.
--
-- A take lasts TAVIK_SECONDS by the transport's own clock (the samples the backend processed), not
-- by the wall clock: the dummy backend renders every cycle whole, however slowly a busy machine lets
-- it run, so what the instrument played is the same either way. Every wall-clock limit here only
-- guards against a hang (TAVIK_HANG_SECONDS, 120 by default).

local plugin_id   = assert (os.getenv ("TAVIK_PLUGIN_ID"), "TAVIK_PLUGIN_ID not set")
local plugin_name = assert (os.getenv ("TAVIK_PLUGIN_NAME"), "TAVIK_PLUGIN_NAME not set")
local session_dir = assert (os.getenv ("TAVIK_SESSION_DIR"), "TAVIK_SESSION_DIR not set")
local seconds     = tonumber (os.getenv ("TAVIK_SECONDS") or "3")
local rate        = tonumber (os.getenv ("TAVIK_RATE") or "48000")
local period      = tonumber (os.getenv ("TAVIK_PERIOD") or "0")
local save_rolling = os.getenv ("TAVIK_SAVE_WHILE_ROLLING") == "1"
local reopen      = os.getenv ("TAVIK_REOPEN") == "1"
local ready       = tonumber (os.getenv ("TAVIK_READY_TIMEOUT") or "0")
local hang        = tonumber (os.getenv ("TAVIK_HANG_SECONDS") or "120")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend and not backend:isnil (), "no dummy backend")
backend:set_device_name ("Silence")
if period > 0 then assert (backend:set_buffer_size (period) == 0, "the backend refused a block of " .. period) end

local session = reopen and load_session (session_dir, "tavik") or create_session (session_dir, "tavik", rate)
assert (session, "the session could not be created or opened")

local function report (...)
	print ("tavik:", ...)
	io.stdout:flush ()
end

-- Polls every 50 ms; false when cond() is still false after limit seconds. Also returns about how
-- many seconds it waited.
local function wait_for (cond, limit)
	for i = 1, math.ceil (limit / 0.05) do
		if cond () then return true, (i - 1) * 0.05 end
		sleep (0.05)
	end
	return cond (), limit
end

-- The loudest audio channel of the instrument's output meter, in dB (the meter counts its MIDI
-- channels first).
local function output_level (route)
	local meter = route:peak_meter ()
	local streams = meter:input_streams ()
	local level = -1000
	for c = streams:n_midi (), streams:n_midi () + streams:n_audio () - 1 do
		level = math.max (level, meter:meter_level (c, ARDOUR.MeterType.MeterPeak))
	end
	return level
end

-- A MIDI track with the note generator and the instrument, and an armed track recording it.
local function build ()
	-- Select by class id, so no other plug-in of the same name can stand in for ours.
	local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, ARDOUR.PluginType.VST3)
	assert (not info:isnil (), "no VST3 plug-in with id " .. plugin_id)
	assert (info.name == plugin_name, "plug-in " .. plugin_id .. " is named '" .. info.name .. "'")

	local synth = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Instrument",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front ()
	local insert = synth:nth_plugin (0)
	assert (not insert:isnil (), "instrument not instantiated")
	insert = insert:to_insert ()
	local ins, outs = insert:natural_input_streams (), insert:natural_output_streams ()
	report ("plugin", "name=" .. insert:plugin (0):name (),
		"audio_in=" .. ins:n_audio (), "midi_in=" .. ins:n_midi (),
		"audio_out=" .. outs:n_audio (), "midi_out=" .. outs:n_midi ())

	local notes = ARDOUR.LuaAPI.new_luaproc (session, "Tav Smoke Notes")
	assert (not notes:isnil (), "note generator script not found")
	assert (synth:add_processor_by_index (notes, 0, nil, true) == 0, "could not add the note generator")

	local rec = session:new_audio_track (2, 2, nil, 1, "Recording", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false):front ()
	rec:input ():disconnect_all (nil)
	for c = 0, 1 do
		local source = synth:output ():audio (c):name ()
		assert (rec:input ():audio (c):connect (source) == 0, "could not connect " .. source)
	end
	return rec
end

local function run ()
	local rec = reopen and session:route_by_name ("Recording"):to_track () or build ()
	assert (not rec:isnil (), "no recording track")
	local synth = session:route_by_name ("Instrument")
	assert (not synth:isnil (), "no instrument track")
	report ("engine", "rate=" .. backend:sample_rate (), "period=" .. backend:buffer_size ())
	rec:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	session:maybe_enable_record (false)

	-- The note generator runs while the transport stands, so the restored instrument's first sound
	-- tells that its audio and chops are back.
	if ready > 0 then
		local ok, waited = wait_for (function () return output_level (synth) > -50 end, ready)
		assert (ok, "the restored instrument played nothing within " .. ready .. " s (the guard against a hang)")
		report ("ready", string.format ("seconds=%.2f level=%.1fdB", waited, output_level (synth)))
	end

	local takes = rec:playlist ():n_regions ()
	local xruns = session:get_xrun_count ()
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	assert (wait_for (function () return session:actively_recording () end, hang),
		"recording did not start within " .. hang .. " s (the guard against a hang)")
	local start = session:transport_sample ()
	local rate_now = backend:sample_rate ()

	-- Waits until the transport has rolled that many samples since the take began; false when the
	-- hang guard ran out first.
	local function roll_to (samples)
		return wait_for (function () return session:transport_sample () - start >= samples end, hang)
	end

	-- The state call, from this thread while the process thread plays the notes.
	if save_rolling then
		assert (roll_to (rate_now), "the transport did not roll a second's samples within " .. hang
			.. " s (the guard against a hang)")
		session:save_state ("", false, false, false, false, false)
		report ("state_got", "at=" .. (session:transport_sample () - start))
		assert (session:transport_rolling (), "the transport stopped while the session saved")
	end

	local rolled_all = roll_to (seconds * rate_now)
	local rolled = session:transport_sample () - start
	local recording = session:actively_recording ()
	-- The take ends with a punch-out while the transport still rolls, and the transport stops only
	-- once the process thread has ended the capture. Stopping while recording ends it twice, in the
	-- process thread and in the butler, and Ardour 7.3 does not order the two: they can append to
	-- the track's list of captures at once and corrupt it (a crash in the butler at the stop).
	-- Three blocks: the one rendering at the punch-out, the one that ends the capture, one more.
	session:disable_record (false, true)
	local punched = session:transport_sample ()
	assert (wait_for (function () return session:transport_sample () - punched >= 3 * backend:buffer_size () end, hang),
		"the transport did not roll three blocks past the punch-out within " .. hang .. " s (the guard against a hang)")
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	assert (wait_for (function () return not session:transport_rolling () end, hang),
		"transport did not stop within " .. hang .. " s (the guard against a hang)")
	-- The butler thread writes what is left of the capture after the transport stops, and only
	-- then gives the track the new region: until that region is there, the take is not on disk.
	local written, waited = wait_for (function () return rec:playlist ():n_regions () > takes end, hang)
	report ("rolled", "samples=" .. rolled, "recording=" .. tostring (recording),
		"xruns=" .. (session:get_xrun_count () - xruns), string.format ("written_after=%.2fs", waited))
	assert (rolled_all, "the transport's clock stood at " .. rolled .. " of " .. seconds * rate_now
		.. " samples after " .. hang .. " s (the guard against a hang)")
	assert (recording, "recording stopped while rolling")
	assert (written, "the take was not written within " .. hang .. " s of the stop (the guard against a hang)")

	if not save_rolling then session:save_state ("", false, false, false, false, false) end
	return true
end

local ok, err = pcall (run)
if not ok then report ("error", err) end
report ("result", ok and "ok" or "failed")
-- No os.exit: exiting here would run the libraries' destructors while the session's threads
-- still work (the butler finishing the stop), and the instrument would never be deleted.
assert (ok, "the take failed")
