ardour {
	["type"]    = "dsp",
	name        = "Tav Smoke Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Kelvarine DSP",
	description = [[Smoke-test helper: plays middle C (note 60, velocity 100) for half a second once every second on channel 1]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

local period = 48000
local length = 24000
local pos = 0

function dsp_init (rate)
	period = rate
	length = math.floor (rate / 2)
	pos = 0
end

function dsp_run (_, _, n_samples)
	local cnt = 1
	for i = 1, n_samples do
		local p = (pos + i - 1) % period
		if p == 0 then
			midiout[cnt] = { ["time"] = i, ["data"] = { 0x90, 60, 100 } }
			cnt = cnt + 1
		elseif p == length then
			midiout[cnt] = { ["time"] = i, ["data"] = { 0x80, 60, 0 } }
			cnt = cnt + 1
		end
	end
	pos = pos + n_samples
end
