// Hands the run loop the services of the function area (Files/Run/Run_Services.h).
#pragma once

void Function_RegisterRunServices();
